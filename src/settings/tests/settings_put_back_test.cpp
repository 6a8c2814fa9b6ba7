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
    struct Case
    {
        const char* name;
        qm4420::Config current;
        qm4420::Config expected;
    };
    const Case cases[] = {
        {"nothing stored since", written, before},
        {"another client stored field 15 since", with_unknown(settings_of(2), 15, 8),
         with_unknown(with_unknown(settings_of(1), 16, 3), 15, 8)},
        {"another client stored field 17 and the port since",
         with_unknown(stored_by_others(written, {"serial_port"}), 17, 1),
         with_unknown(stored_by_others(before, {"serial_port"}), 17, 1)},
        {"another client stored field 16 again since", with_unknown(written, 16, 4),
         with_unknown(settings_of(1), 16, 4)},
    };
    for (const Case& c : cases) {
        qm4420::Config current = c.current;
        put_back_unchanged_fields(current, before, written);
        EXPECT_EQ(c.expected.SerializeAsString(), current.SerializeAsString())
            << c.name << "\nexpected: " << c.expected.ShortDebugString()
            << "\nput back: " << current.ShortDebugString();
    }
}

} // namespace
