#include "settings/settings_put_back.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <set>
#include <string>
#include <vector>

namespace {

using google::protobuf::UnknownFieldSet;

// The wire bytes of the fields of `fields` with this number, in their order.
std::string fields_numbered(const UnknownFieldSet& fields, int number)
{
    UnknownFieldSet numbered;
    for (int i = 0; i < fields.field_count(); ++i) {
        if (fields.field(i).number() == number) {
            numbered.AddField(fields.field(i));
        }
    }
    std::string bytes;
    numbered.SerializeToString(&bytes);
    return bytes;
}

// The fields this version does not know (stored by a newer one, or brought by
// a backup record) go back by their number under the same rule as the known
// ones. With nothing stored since, `current` gets exactly the fields of
// `before`, in their order, so the settings file is again what it was.
void put_back_unknown_fields(UnknownFieldSet& current, const UnknownFieldSet& before,
                             const UnknownFieldSet& written)
{
    // The numbers whose fields no longer hold what the change wrote, among
    // those that either holds.
    std::set<int> stored_since;
    const auto note_stored_since = [&](const UnknownFieldSet& fields) {
        for (int i = 0; i < fields.field_count(); ++i) {
            const int number = fields.field(i).number();
            if (fields_numbered(current, number) != fields_numbered(written, number)) {
                stored_since.insert(number);
            }
        }
    };
    note_stored_since(current);
    note_stored_since(written);
    UnknownFieldSet put_back;
    for (int i = 0; i < before.field_count(); ++i) {
        if (stored_since.count(before.field(i).number()) == 0) {
            put_back.AddField(before.field(i));
        }
    }
    for (int i = 0; i < current.field_count(); ++i) {
        if (stored_since.count(current.field(i).number()) != 0) {
            put_back.AddField(current.field(i));
        }
    }
    current.Swap(&put_back);
}

} // namespace

void put_back_unchanged_fields(qm4420::Config& current, const qm4420::Config& before,
                               const qm4420::Config& written)
{
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Descriptor& descriptor = *qm4420::Config::descriptor();
    google::protobuf::util::MessageDifferencer differencer;
    std::vector<const FieldDescriptor*> unchanged;
    for (int i = 0; i < descriptor.field_count(); ++i) {
        const std::vector<const FieldDescriptor*> field = {descriptor.field(i)};
        if (differencer.CompareWithFields(current, written, field, field)) {
            unchanged.push_back(field.front());
        }
    }
    const google::protobuf::Reflection& reflection = *current.GetReflection();
    put_back_unknown_fields(*reflection.MutableUnknownFields(&current), reflection.GetUnknownFields(before),
                            reflection.GetUnknownFields(written));
    qm4420::Config old = before;
    reflection.SwapFields(&current, &old, unchanged);
}
