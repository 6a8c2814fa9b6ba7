/*
 * Reads and writes the two calculated solar times as child elements of `node`. An element with no
 * text is stored as "nil", and a stored "nil" is written back as an empty element carrying
 * xsi:nil="true". A real time is written as element text.
 */
#include "status/solar_info.h"

#include "xml/values.h"

namespace VpSts {

namespace {

constexpr const char* kNil = "nil";

void write_time(xmlNodePtr node, const char* name, const std::string& time)
{
    // The exact string "nil" is the only marker of a missing time; any other value, the empty
    // string included, is written as text.
    if (time == kNil)
        CSolarInfo::WriteNilChildNode(node, name);
    else
        vpxml::add_child(node, name, time.c_str());
}

} // namespace

int CSolarInfo::Parse(xmlNodePtr node)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        // Picks which member this child fills; other children are skipped. A repeated element
        // overwrites the earlier one, so the last one wins.
        std::string* time = vpxml::is_element(child, "CalculatedSunrise")  ? &CalculatedSunrise
                            : vpxml::is_element(child, "CalculatedSunset") ? &CalculatedSunset
                                                                           : nullptr;
        if (time != nullptr) {
            // A null text is stored as "nil" so that Write gives back an xsi:nil element rather
            // than an empty time.
            const char* text = vpxml::element_text(child);
            *time = text != nullptr ? text : kNil;
        }
    }
    // Always 0. A time whose element is absent keeps its previous value.
    return 0;
}

int CSolarInfo::Write(xmlNodePtr node)
{
    write_time(node, "CalculatedSunrise", CalculatedSunrise);
    write_time(node, "CalculatedSunset", CalculatedSunset);
    return 0;
}

void CSolarInfo::WriteNilChildNode(xmlNodePtr node, const char* name)
{
    vpxml::set_attribute(vpxml::add_child(node, name), "xsi:nil", "true");
}

} // namespace VpSts
