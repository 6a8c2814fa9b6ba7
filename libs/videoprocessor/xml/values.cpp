/*
 * Wraps libxml2 for both documents: reading elements, text and attributes, parsing integers,
 * hexadecimal and ISO 8601 durations, and adding children, attributes and text. Written text goes
 * through xml_text, so bytes that are not UTF-8 and characters XML 1.0 forbids become U+FFFD. Each
 * writer calls spend_text_budget with a count of the markup it adds. Readers take null nodes and
 * null text and give null or 0.
 */
#include "xml/values.h"

#include "xml/text_budget.h"

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vpxml {

bool is_element(const xmlNode* node, const char* name)
{
    // The name is checked for null before strcmp sees it.
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const char* element_text(const xmlNode* node)
{
    if (node == nullptr)
        return nullptr;
    // Only direct children count, and only text nodes; CDATA sections and other kinds are skipped,
    // and text split by a child element yields its first piece.
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            return reinterpret_cast<const char*>(child->content);
    }
    return nullptr;
}

xmlNode* find_child(const xmlNode* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (is_element(child, name))
            return child;
    }
    return nullptr;
}

const char* child_text(const xmlNode* node, const char* name)
{
    const xmlNode* child = find_child(node, name);
    if (child == nullptr || child->children == nullptr)
        return nullptr;
    return element_text(child);
}

XmlText get_attribute(const xmlNode* node, const char* name)
{
    if (node == nullptr)
        return XmlText();
    XmlText value(xmlGetProp(node, BAD_CAST name));
    // A found attribute, or a prefixed name, ends the search; only a bare local name goes on to
    // the prefix scan.
    if (value || std::strchr(name, ':') != nullptr)
        return value;
    // An attribute whose prefix was never declared keeps its whole name
    // ("xsi:type"); its local name still counts.
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        const char* full = reinterpret_cast<const char*>(attribute->name);
        const char* colon = full != nullptr ? std::strchr(full, ':') : nullptr;
        // Example: "type" matches "xsi:type" because the text after the first colon equals it; the
        // first such attribute wins.
        if (colon != nullptr && std::strcmp(colon + 1, name) == 0)
            return XmlText(xmlGetProp(node, attribute->name));
    }
    return value;
}

long long parse_integer(const char* text)
{
    // strtoll skips leading white space and stops at the first non-digit: " 42px" gives 42, "px"
    // gives 0.
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

std::uint32_t number_attribute(const xmlNode* node)
{
    XmlText number = get_attribute(node, "number");
    // Negative text wraps: "-1" gives 4294967295.
    return number ? static_cast<std::uint32_t>(parse_integer(number.get())) : 0;
}

void set_number_attribute(xmlNode* node, std::uint32_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(number));
    set_attribute(node, "number", text);
}

long ahextoi(const char* text)
{
    if (text == nullptr)
        return 0;
    // Only a lower-case "0x" counts, so "0X1F" gives 0; strtoul stops at the first non-hexadecimal
    // character.
    if (text[0] == '0' && text[1] == 'x')
        return static_cast<long>(std::strtoul(text + 2, nullptr, 16));
    if (text[0] == '#')
        return static_cast<long>(std::strtoul(text + 1, nullptr, 16));
    return 0;
}

namespace {

// Leading base-10 number of `run` (white space and a plus sign may lead);
// false when it has a minus sign or does not fit 64 bits.
bool leading_count(const std::string& run, std::uint64_t& value)
{
    // Text without digits counts 0 and still returns true.
    value = 0;
    std::size_t at = 0;
    while (at < run.size() && std::isspace(static_cast<unsigned char>(run[at])))
        ++at;
    if (at < run.size() && run[at] == '-')
        return false;
    if (at < run.size() && run[at] == '+')
        ++at;
    for (; at < run.size() && run[at] >= '0' && run[at] <= '9'; ++at) {
        // Multiply and add are both checked, so a count above 18446744073709551615 returns false
        // instead of wrapping.
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, run[at] - '0', &value))
            return false;
    }
    return true;
}

} // namespace

std::uint64_t duration_ms(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    // Everything before the first P or T is skipped; text with neither reads 0.
    while (*p != '\0' && *p != 'P' && *p != 'T')
        ++p;
    if (*p == '\0')
        return 0;
    bool time_part = *p == 'T';
    ++p;

    std::uint64_t total = 0;
    std::string number; // the characters since the last designator
    // Milliseconds in one unit of the last second decimal counted: 1000 until seconds take
    // decimals.
    std::uint64_t scale = 1000;
    // Adds the leading number of the pending characters, times factor, to total; a minus sign or
    // an overflow in the product or the sum returns false, and the caller then returns 0.
    auto add = [&total, &number](std::uint64_t factor) {
        std::uint64_t value = 0;
        const bool fits = leading_count(number, value) && !__builtin_mul_overflow(value, factor, &value) &&
                          !__builtin_add_overflow(total, value, &total);
        return fits;
    };
    for (; *p != '\0'; ++p) {
        const char c = *p;
        if (!time_part) {
            if (c == 'T') {
                time_part = true; // the number goes on into the time part
                continue;
            }
            // Before T, "M" means months; years and months are cleared without being counted.
            if (c == 'Y' || c == 'M') {
                number.clear();
                continue;
            }
            if (c == 'D') {
                if (!add(86400000))
                    return 0;
                number.clear();
                continue;
            }
        } else if (c == 'H' || c == 'M' || c == 'S') {
            // With scale 1000, each hour adds 3600000, each minute 60000 and each second 1000.
            if (!add(c == 'H' ? scale * 3600 : c == 'M' ? scale * 60 : scale))
                return 0;
            // At most three decimals count; the scale stays reduced for any
            // designator that follows.
            const std::size_t point = c == 'S' ? number.find('.', 1) : std::string::npos;
            if (point != std::string::npos) {
                for (std::size_t d = point + 1; d < number.size() && scale > 0; ++d) {
                    if (number[d] < '0' || number[d] > '9')
                        break;
                    scale /= 10;
                    if (__builtin_add_overflow(total, static_cast<std::uint64_t>(number[d] - '0') * scale,
                                               &total))
                        return 0;
                }
            }
            number.clear();
            continue;
        }
        // Digits, points and any other character join the pending number; leading_count later
        // reads only its leading digits.
        number += c;
    }
    return total;
}

int ms_to_duration(unsigned long ms, char* buffer, unsigned size)
{
    if (buffer == nullptr || size < 50)
        return -1;
    const unsigned long days = ms / 86400000UL;
    // Whole seconds within the day; hundredths drop milliseconds below 10 rather than rounding, so
    // 1505 ms gives "PT1.50S".
    const unsigned long of_day = (ms / 1000UL) % 86400UL;
    const unsigned hours = static_cast<unsigned>(of_day / 3600);
    const unsigned minutes = static_cast<unsigned>((of_day % 3600) / 60);
    const unsigned seconds = static_cast<unsigned>(of_day % 60);
    const unsigned hundredths = static_cast<unsigned>((ms % 1000UL) / 10);
    // Example: 90061500 ms gives days 1 and of_day 3661, hence "P1DT1H1M1.50S"; 61000 ms takes the
    // minutes form "PT1M1.00S".
    if (days == 0 && hours == 0 && minutes == 0)
        std::snprintf(buffer, size, "PT%u.%02uS", seconds, hundredths);
    else if (days == 0 && hours == 0)
        std::snprintf(buffer, size, "PT%uM%u.%02uS", minutes, seconds, hundredths);
    else if (ms > 86399999UL)
        std::snprintf(buffer, size, "P%luDT%uH%uM%u.%02uS", days, hours, minutes, seconds, hundredths);
    else
        std::snprintf(buffer, size, "PT%uH%uM%u.%02uS", hours, minutes, seconds, hundredths);
    return 0;
}

namespace {

// The three UTF-8 bytes of U+FFFD, appended once for each replaced unit.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// The character at the start of `text` (at most `available` bytes): its length
// in bytes, and whether XML allows it. A byte that does not begin a UTF-8
// character counts as one byte that is not allowed.
struct Character
{
    std::size_t length;
    bool allowed;
};

Character character_at(const char* text, std::size_t available)
{
    // Capping at four bytes and at what remains keeps xmlGetUTF8Char within size.
    int length = available > 4 ? 4 : static_cast<int>(available);
    const int value = xmlGetUTF8Char(reinterpret_cast<const xmlChar*>(text), &length);
    // A failed decode counts as one byte, so the caller replaces it and resumes at the next byte.
    if (value < 0 || length <= 0)
        return {1, false};
    // A value written with more bytes than it needs is not UTF-8 either.
    static constexpr int kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kShortest holds the least value for each byte count; a two-byte form of a value under 0x80
    // is rejected.
    const bool shortest = value >= kShortest[length];
    return {static_cast<std::size_t>(length), shortest && xmlIsCharQ(value) != 0};
}

} // namespace

std::size_t xml_text_length(const char* text, std::size_t size)
{
    std::size_t at = 0;
    while (at < size) {
        const Character next = character_at(text + at, size - at);
        // The first disallowed unit ends the prefix; xmlIsCharQ rejects 0, so a zero byte also
        // ends it.
        if (!next.allowed)
            break;
        at += next.length;
    }
    return at;
}

const char* xml_text(const char* text, std::string& cleaned)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text);
    std::size_t at = xml_text_length(text, size);
    // In the common case the input pointer comes back and cleaned is not touched.
    if (at == size)
        return text;
    // The allowed prefix is copied once and the rest rebuilt unit by unit: "a\x01b" becomes "a",
    // U+FFFD, "b".
    cleaned.assign(text, at);
    while (at < size) {
        const Character next = character_at(text + at, size - at);
        if (next.allowed)
            cleaned.append(text + at, next.length);
        else
            cleaned += kReplacementCharacter;
        at += next.length;
    }
    return cleaned.c_str();
}

xmlNode* add_child(xmlNode* parent, const char* name, const char* text)
{
    // xmlNewTextChild escapes the text, so "R&D" survives a save and a load.
    // An empty text gives an empty element without a text node.
    std::string cleaned;
    // cleaned lives to the end of the function, so text stays valid through xmlNewTextChild.
    text = xml_text(text, cleaned);
    const bool has_text = text != nullptr && *text != '\0';
    // At the least "<name/>", or "<name>text</name>".
    const std::size_t name_size = std::strlen(name);
    // Example: name "id" and text "7" charge 2*2+5+1 = 10 for "<id>7</id>"; an empty element
    // charges 2+3 = 5 for "<id/>".
    spend_text_budget(parent, has_text ? 2 * name_size + 5 + std::strlen(text) : name_size + 3);
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, has_text ? BAD_CAST text : nullptr);
}

xmlNode* add_formatted_child(xmlNode* parent, const char* name, const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    // Output longer than 127 characters is cut, and add_child takes the cut text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return add_child(parent, name, text);
}

void set_attribute(xmlNode* node, const char* name, const char* value)
{
    // At the least ' name="value"'.
    spend_text_budget(node, std::strlen(name) + (value != nullptr ? std::strlen(value) : 0) + 4);
    // The 4 counts the space, the equals sign and the two quotes; a null value counts 0.
    xmlNewProp(node, BAD_CAST name, BAD_CAST value);
}

void add_text(xmlNode* node, const char* text)
{
    std::string cleaned;
    text = xml_text(text, cleaned);
    // Null or empty text adds no node and charges nothing.
    if (text != nullptr && *text != '\0') {
        spend_text_budget(node, std::strlen(text));
        xmlNodeAddContent(node, BAD_CAST text);
    }
}

} // namespace vpxml
