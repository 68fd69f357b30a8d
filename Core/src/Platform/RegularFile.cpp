#include "Platform/RegularFile.h"

namespace Orvek {

const char* DescribeFileRead(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::Ok: return "ok";
    case FileReadStatus::NotFound: return "not found";
    case FileReadStatus::NotRegularFile: return "not a regular file";
    case FileReadStatus::TooLarge: return "file too large";
    case FileReadStatus::ReadError: return "read error";
    }
    return "read error";
}

} // namespace Orvek
