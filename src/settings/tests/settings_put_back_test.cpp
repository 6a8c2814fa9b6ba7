// Putting back what a change saved in the settings, field by field, where no
// other change has stored a value since.
#include "settings/settings_put_back.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using google::protobuf::util::MessageDifferencer;

// Settings whose every field holds a value of its own for each n.
qm4420::Config settings_of(int n)
{
    const std::string number = std::to_string(n);
    qm4420::Config settings;
    settings.set_rev(n);
    settings.set_enabled(n % 2 == 1);
    settings.set_serial_port("/dev/ttyS" + number);
    settings.set_timeout_milliseconds(1000 + n);
    settings.set_retries(n);
    settings.set_uuid("uuid-" + number);
    settings.set_xml_cfg_modified("2021-12-0" + number + "T14:05:09Z");
    settings.set_min_brightness(n);
    settings.set_max_brightness(100 - n);
    return settings;
}

// Settings 1 and 2 differ in every field, so a put-back from 2 to 1 shows
// for each.
TEST(SettingsPutBack, TheExampleSettingsDifferInEveryField)
{
    const google::protobuf::Descriptor& descriptor = *qm4420::Config::descriptor();
    MessageDifferencer differencer;
    for (int i = 0; i < descriptor.field_count(); ++i) {
        const std::vector<const google::protobuf::FieldDescriptor*> field = {descriptor.field(i)};
        EXPECT_FALSE(differencer.CompareWithFields(settings_of(1), settings_of(2), field, field))
            << descriptor.field(i)->name();
    }
}

// `settings` with the named fields holding their values in settings 3, as
// another change stores them.
qm4420::Config stored_by_others(qm4420::Config settings, const std::vector<std::string>& fields)
{
    qm4420::Config other = settings_of(3);
    std::vector<const google::protobuf::FieldDescriptor*> named;
    for (const std::string& name : fields) {
        named.push_back(qm4420::Config::descriptor()->FindFieldByName(name));
        EXPECT_NE(nullptr, named.back()) << name;
    }
    settings.GetReflection()->SwapFields(&settings, &other, named);
    return settings;
}

// A change replaced settings 1 by what it wrote; then others stored values
// of settings 3 in some fields. Each field that still holds what the change
// wrote gets its value from before the change back; the others keep the
// values stored.
TEST(SettingsPutBack, OnlyFieldsThatStillHoldWhatTheChangeWroteGoBack)
{
    const qm4420::Config before = settings_of(1);
    // What a change of the limits and the change time writes.
    qm4420::Config limits_and_time = before;
    limits_and_time.set_min_brightness(settings_of(2).min_brightness());
    limits_and_time.set_max_brightness(settings_of(2).max_brightness());
    limits_and_time.set_xml_cfg_modified(settings_of(2).xml_cfg_modified());
    std::vector<std::string> every_field;
    for (int i = 0; i < qm4420::Config::descriptor()->field_count(); ++i) {
        every_field.push_back(qm4420::Config::descriptor()->field(i)->name());
    }

    struct Case
    {
        const char* name;
        qm4420::Config written;
        std::vector<std::string> stored_since;
    };
    const Case cases[] = {
        {"nothing stored since", settings_of(2), {}},
        {"others stored the port and the minimum", settings_of(2), {"serial_port", "min_brightness"}},
        {"others stored every field", settings_of(2), every_field},
        {"the change wrote the limits and the time, others the port and the maximum",
         limits_and_time,
         {"serial_port", "max_brightness"}},
    };
    for (const Case& c : cases) {
        qm4420::Config current = stored_by_others(c.written, c.stored_since);
        put_back_unchanged_fields(current, before, c.written);
        const qm4420::Config expected = stored_by_others(before, c.stored_since);
        EXPECT_TRUE(MessageDifferencer::Equals(expected, current))
            << c.name << "\nexpected: " << expected.ShortDebugString()
            << "\nput back: " << current.ShortDebugString();
    }
}

// `settings` with a field of a number this version does not know, as a newer
// version or a backup record of one stores it.
qm4420::Config with_unknown(qm4420::Config settings, int number, std::uint64_t value)
{
    settings.GetReflection()->MutableUnknownFields(&settings)->AddVarint(number, value);
    return settings;
}

// `settings` with `count` fields of a number this version does not know,
// holding 0, 1, 2 and so on, as a newer version stores a repeated field.
qm4420::Config with_unknowns(qm4420::Config settings, int number, int count)
{
    google::protobuf::UnknownFieldSet& fields = *settings.GetReflection()->MutableUnknownFields(&settings);
    for (int value = 0; value < count; ++value) {
        fields.AddVarint(number, static_cast<std::uint64_t>(value));
    }
    return settings;
}

// `settings` with a fixed64 field of a number this version does not know.
qm4420::Config with_unknown_fixed64(qm4420::Config settings, int number, std::uint64_t value)
{
    settings.GetReflection()->MutableUnknownFields(&settings)->AddFixed64(number, value);
    return settings;
}

// The numbers this version does not know that are given a field of each wire
// type but the varint: a fixed32 (18), a fixed64 (19), a length-delimited
// (20) and a group holding a varint (21).
constexpr int kNumbersOfEveryType[] = {18, 19, 20, 21};

// Adds to `settings` the field of this number (one of kNumbersOfEveryType),
// holding a value of its own for n.
void add_field_of_its_type(qm4420::Config& settings, int number, std::uint32_t n)
{
    google::protobuf::UnknownFieldSet& fields = *settings.GetReflection()->MutableUnknownFields(&settings);
    switch (number) {
    case 18:
        fields.AddFixed32(number, n);
        break;
    case 19:
        fields.AddFixed64(number, n);
        break;
    case 20:
        fields.AddLengthDelimited(number, "text " + std::to_string(n));
        break;
    default:
        fields.AddGroup(number)->AddVarint(1, n);
        break;
    }
}

// Fields this version does not know go back by their number, as known ones
// do: what still holds what the change wrote gets what it held before, a
// field the change dropped comes back, and what another client stored since
// stays. With nothing stored since, the settings are again what they were,
// byte for byte.
TEST(SettingsPutBack, FieldsThisVersionDoesNotKnowGoBackByTheirNumber)
{
    // A restore of a record that carries field 15 (twice, as a repeated
    // field of a newer version), over settings that carry field 16.
    const qm4420::Config before = with_unknown(settings_of(1), 16, 3);
    const qm4420::Config written = with_unknown(with_unknown(settings_of(2), 15, 7), 15, 9);
    // The same restore, writing field 16 anew.
    const qm4420::Config written_16 = with_unknown(written, 16, 5);
    // A restore of a record that carries field 15 twenty times: more fields
    // of one number than a sort keeps in their order by chance.
    const qm4420::Config written_20 = with_unknowns(settings_of(2), 15, 20);
    struct Case
    {
        const char* name;
        qm4420::Config written;
        qm4420::Config current;
        qm4420::Config expected;
    };
    const Case cases[] = {
        {"nothing stored since", written, written, before},
        {"another client stored field 15 since", written, with_unknown(settings_of(2), 15, 8),
         with_unknown(with_unknown(settings_of(1), 16, 3), 15, 8)},
        {"another client stored field 17 and the port since", written,
         with_unknown(stored_by_others(written, {"serial_port"}), 17, 1),
         with_unknown(stored_by_others(before, {"serial_port"}), 17, 1)},
        {"another client stored field 16 again since", written, with_unknown(written, 16, 4),
         with_unknown(settings_of(1), 16, 4)},
        // The first field of number 15 still holds what the change wrote.
        {"another client stored the second field of number 15 since", written,
         with_unknown(with_unknown(settings_of(2), 15, 7), 15, 8),
         with_unknown(with_unknown(with_unknown(settings_of(1), 16, 3), 15, 7), 15, 8)},
        // Number 15's fields are not next to each other any more.
        {"another client stored field 17 between the fields of number 15 since", written,
         with_unknown(with_unknown(with_unknown(settings_of(2), 15, 7), 17, 1), 15, 9),
         with_unknown(before, 17, 1)},
        {"the change wrote field 16 anew and another client dropped it since", written_16, written,
         settings_of(1)},
        {"the change wrote field 16 anew and nothing was stored since", written_16, written_16, before},
        // Same bits, another wire type: another value.
        {"the change wrote field 16 anew and another client stored it as a fixed64 of the same bits since",
         written_16, with_unknown_fixed64(written, 16, 5), with_unknown_fixed64(settings_of(1), 16, 5)},
        // The twenty fields of number 15, ordered by their number in a set
        // of twenty and in one of twenty-one, still match only when each
        // order keeps them as they stand.
        {"the change wrote field 15 twenty times and another client stored field 17 since", written_20,
         with_unknown(written_20, 17, 1), with_unknown(before, 17, 1)},
    };
    for (const Case& c : cases) {
        qm4420::Config current = c.current;
        put_back_unchanged_fields(current, before, c.written);
        EXPECT_EQ(c.expected.SerializeAsString(), current.SerializeAsString())
            << c.name << "\nexpected: " << c.expected.ShortDebugString()
            << "\nput back: " << current.ShortDebugString();
    }
}

// A field of each wire type this version does not know goes back when it
// still holds what the change wrote, and stays when another client stored
// another value of its number since.
TEST(SettingsPutBack, FieldsThisVersionDoesNotKnowAreComparedByTheirValueInEveryWireType)
{
    qm4420::Config before = settings_of(1);
    qm4420::Config written = settings_of(2);
    for (const int number : kNumbersOfEveryType) {
        add_field_of_its_type(before, number, 1);
        add_field_of_its_type(written, number, 2);
    }
    {
        qm4420::Config current = written;
        put_back_unchanged_fields(current, before, written);
        EXPECT_EQ(before.SerializeAsString(), current.SerializeAsString())
            << "nothing stored since: " << current.ShortDebugString();
    }
    for (const int stored : kNumbersOfEveryType) {
        // Another client stored value 3 in this number since.
        qm4420::Config current = settings_of(2);
        // The other numbers go back, in their order; the stored one stays,
        // after them.
        qm4420::Config expected = settings_of(1);
        for (const int number : kNumbersOfEveryType) {
            add_field_of_its_type(current, number, number == stored ? 3 : 2);
            if (number != stored) {
                add_field_of_its_type(expected, number, 1);
            }
        }
        add_field_of_its_type(expected, stored, 3);
        put_back_unchanged_fields(current, before, written);
        EXPECT_EQ(expected.SerializeAsString(), current.SerializeAsString())
            << "field " << stored << " stored since\nexpected: " << expected.ShortDebugString()
            << "\nput back: " << current.ShortDebugString();
    }
}

} // namespace
