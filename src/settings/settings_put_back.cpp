#include "settings/settings_put_back.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <vector>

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
    qm4420::Config old = before;
    current.GetReflection()->SwapFields(&current, &old, unchanged);
}
