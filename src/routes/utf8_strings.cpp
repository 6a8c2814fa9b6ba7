/*
 * Checks through reflection that each set string field of a protobuf message, singular or
 * repeated, holds valid UTF-8, walking nested messages the same way; the first bad text anywhere
 * ends the walk with false.
 */
#include "routes/utf8_strings.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/common.h>

#include <vector>

bool strings_are_utf8(const google::protobuf::Message& message)
{
    using google::protobuf::FieldDescriptor;
    const auto* reflection = message.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    // ListFields yields only the fields that are set, so unset fields are never examined.
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor* field : fields) {
        // A singular field counts as one entry, so the loop reads it once and leaves i unused.
        const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
        for (int i = 0; i < count; ++i) {
            // Only TYPE_STRING is checked; bytes fields may hold any bytes and pass.
            if (field->type() == FieldDescriptor::TYPE_STRING) {
                const std::string text = field->is_repeated()
                                             ? reflection->GetRepeatedString(message, field, i)
                                             : reflection->GetString(message, field);
                if (!google::protobuf::internal::IsStructurallyValidUTF8(text.data(),
                                                                         static_cast<int>(text.size()))) {
                    return false;
                }
            } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                // Groups and map entries are message-typed fields too, so they are walked by this
                // recursion.
                const auto& nested = field->is_repeated() ? reflection->GetRepeatedMessage(message, field, i)
                                                          : reflection->GetMessage(message, field);
                if (!strings_are_utf8(nested)) {
                    return false;
                }
            }
        }
    }
    // A message with no set fields has nothing to refuse and passes.
    return true;
}
