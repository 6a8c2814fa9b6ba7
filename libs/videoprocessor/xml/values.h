#pragma once
// Element text, attributes and value formats shared by the configuration and
// status documents. Nothing here knows any element class.

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace vpxml {

/// Owns text returned by libxml2 (xmlGetProp and friends) and frees it.
class XmlText
{
public:
    XmlText() = default;
    explicit XmlText(xmlChar* text) : text_(text) {}
    explicit operator bool() const { return text_ != nullptr; }
    /// The text, or null when absent.
    const char* get() const { return reinterpret_cast<const char*>(text_.get()); }

private:
    struct Deleter
    {
        void operator()(xmlChar* text) const noexcept { xmlFree(text); }
    };
    std::unique_ptr<xmlChar, Deleter> text_;
};

/// True when `node` is an element whose local name is exactly `name`.
bool is_element(const xmlNode* node, const char* name);

/// Content of the node's first text child, or null when it has none.
const char* element_text(const xmlNode* node);

/// First child element named `name`, or null.
xmlNode* find_child(const xmlNode* node, const char* name);

/// Text of the first child element named `name`; null when there is no such
/// child or it has no text (later children of that name are not looked at).
const char* child_text(const xmlNode* node, const char* name);

/// Attribute by local name, whatever its namespace ("type" finds "xsi:type",
/// also when the prefix is not declared). A name with a prefix is matched
/// exactly.
XmlText get_attribute(const xmlNode* node, const char* name);

/// The first entry of a table (enumeration words, kinds of list items) whose
/// text member `name` equals `text`; entries without text never match. Null
/// when `text` is null or no entry has it.
template <class Entry, class Table>
const Entry* find_by_name(const Table& table, const char* Entry::*name, const char* text)
{
    if (text == nullptr)
        return nullptr;
    for (const Entry& entry : table) {
        if (entry.*name != nullptr && std::strcmp(entry.*name, text) == 0)
            return &entry;
    }
    return nullptr;
}

/// Leading base-10 number of the text (strtol rules); 0 without digits.
long long parse_integer(const char* text);

/// Attribute "number" as a signed decimal number cut to 32 bits; 0 when absent.
std::uint32_t number_attribute(const xmlNode* node);

/// Adds the attribute "number" in decimal.
void set_number_attribute(xmlNode* node, std::uint32_t number);

/// Hexadecimal value after a "0x" or "#" prefix; 0 for any other text.
long ahextoi(const char* text);

/// Milliseconds of an ISO 8601 duration text (days, hours, minutes, seconds
/// with at most three decimals; years and months are not counted). Text that
/// would be negative or beyond 64 bits reads as 0, as a number without digits
/// does.
std::uint64_t duration_ms(const char* text);

/// Duration text of a count of milliseconds, in hundredths of a second
/// ("PT1.50S", "PT1M1.00S", "PT1H0M0.00S", "P1DT1H1M1.50S"). Returns -1 and
/// writes nothing when the buffer is null or shorter than 50 bytes.
int ms_to_duration(unsigned long ms, char* buffer, unsigned size);

/// Text as XML 1.0 can carry it: `text` itself when every character may stand
/// in a document, otherwise a copy in `cleaned` in which each byte that is not
/// part of a UTF-8 character, and each character that XML does not allow
/// (control characters other than tab, line feed and carriage return,
/// surrogates, U+FFFE, U+FFFF), is U+FFFD. Null stays null.
const char* xml_text(const char* text, std::string& cleaned);

/// Length of the start of `text` (`size` bytes) that `xml_text` keeps as it
/// is: it ends before the first byte or character that would be replaced (a
/// zero byte counts as one).
std::size_t xml_text_length(const char* text, std::size_t size);

/// New child element without namespace; `text` (may be null) is made fit for
/// XML by `xml_text` and escaped.
xmlNode* add_child(xmlNode* parent, const char* name, const char* text = nullptr);

/// New child element whose escaped text is formatted printf-style into a
/// bounded buffer.
xmlNode* add_formatted_child(xmlNode* parent, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Adds an attribute; `name` may carry a prefix ("xsi:type").
void set_attribute(xmlNode* node, const char* name, const char* value);

/// Appends text content, made fit for XML by `xml_text` and escaped.
void add_text(xmlNode* node, const char* text);

} // namespace vpxml
