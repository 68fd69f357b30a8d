/*
 * Provides one shared NodeServices value, constructed on the first call.
 */
#include "VisualScript/NodeServices.h"

namespace Orvek::VisualScript {

NodeServices& NodeServices::Get()
{
    static NodeServices sServices;
    return sServices;
}

} // namespace Orvek::VisualScript
