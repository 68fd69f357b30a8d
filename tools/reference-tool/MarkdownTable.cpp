/*
 * Builds Markdown as plain strings: a table's constructor writes the heading and rule lines and
 * fixes the column count, each row is then appended to the same text, and separate helpers form
 * link targets and inline code.
 */
#include "MarkdownTable.h"

#include <cctype>

namespace Orvek::Reference {

namespace {

std::string Cell(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // A bare "|" would end the cell early, so "a|b" becomes "a\|b".
        if (c == '|') {
            out += "\\|";
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

MarkdownTable::MarkdownTable(std::initializer_list<std::string_view> headings) : m_Columns(headings.size())
{
    std::string rule = "|";
    m_Text = "|";
    for (const std::string_view heading : headings) {
        m_Text += " " + Cell(heading) + " |";
        rule += " --- |";
    }
    m_Text += "\n" + rule + "\n";
}

void MarkdownTable::Row(std::initializer_list<std::string_view> cells)
{
    m_Text += "|";
    std::size_t written = 0;
    for (const std::string_view cell : cells) {
        m_Text += " " + Cell(cell) + " |";
        ++written;
    }
    // A short row is filled with empty cells; a longer one is not cut.
    for (; written < m_Columns; ++written) {
        m_Text += "  |";
    }
    m_Text += "\n";
    m_HasRows = true;
}

std::string MarkdownTable::Text() const { return m_HasRows ? m_Text + "\n" : std::string(); }

std::string Anchor(std::string_view heading)
{
    std::string anchor;
    for (const char c : heading) {
        // Other punctuation is dropped: "Key (new)" gives "key-new".
        if (c == ' ') {
            anchor += '-';
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return anchor;
}

std::string Code(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // The padding keeps a backtick at either end of text from joining the fence.
    const bool hasTick = text.find('`') != std::string_view::npos;
    const std::string fence = hasTick ? "``" : "`";
    const std::string pad = hasTick ? " " : "";
    return fence + pad + std::string(text) + pad + fence;
}

} // namespace Orvek::Reference
