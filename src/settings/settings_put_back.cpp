#include "settings/settings_put_back.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

bool same_fields(const UnknownFieldSet& a, const UnknownFieldSet& b);

// Whether two fields would be written as the same bytes.
bool same_field(const UnknownField& a, const UnknownField& b)
{
    if (a.number() != b.number() || a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case UnknownField::TYPE_VARINT:
        return a.varint() == b.varint();
    case UnknownField::TYPE_FIXED32:
        return a.fixed32() == b.fixed32();
    case UnknownField::TYPE_FIXED64:
        return a.fixed64() == b.fixed64();
    case UnknownField::TYPE_LENGTH_DELIMITED:
        return a.length_delimited() == b.length_delimited();
    case UnknownField::TYPE_GROUP:
        return same_fields(a.group(), b.group());
    }
    return false;
}

// Whether two sets hold the same fields in the same order.
bool same_fields(const UnknownFieldSet& a, const UnknownFieldSet& b)
{
    if (a.field_count() != b.field_count()) {
        return false;
    }
    for (int i = 0; i < a.field_count(); ++i) {
        if (!same_field(a.field(i), b.field(i))) {
            return false;
        }
    }
    return true;
}

using Positions = std::vector<int>;

// The positions of the fields of `fields`, ordered by their number and,
// within a number, as the fields stand: one sort, after which each number's
// fields follow each other.
Positions ordered_by_number(const UnknownFieldSet& fields)
{
    Positions positions(static_cast<std::size_t>(fields.field_count()));
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return fields.field(a).number() < fields.field(b).number(); });
    return positions;
}

// Where the fields of `number` that begin at `from` end.
Positions::const_iterator end_of_number(const UnknownFieldSet& fields, Positions::const_iterator from,
                                        Positions::const_iterator end, int number)
{
    while (from != end && fields.field(*from).number() == number) {
        ++from;
    }
    return from;
}

// The numbers, in ascending order, whose fields in `current` are no longer
// those the change wrote, among the numbers either holds: a number that only
// one of them holds is among them. Both sets are walked side by side in the
// order of their numbers, so each number is compared once.
std::vector<int> numbers_stored_since(const UnknownFieldSet& current, const UnknownFieldSet& written)
{
    const Positions in_current = ordered_by_number(current);
    const Positions in_written = ordered_by_number(written);
    std::vector<int> stored_since;
    auto c = in_current.cbegin();
    auto w = in_written.cbegin();
    while (c != in_current.cend() || w != in_written.cend()) {
        int number = 0;
        if (w == in_written.cend()) {
            number = current.field(*c).number();
        } else if (c == in_current.cend()) {
            number = written.field(*w).number();
        } else {
            number = std::min(current.field(*c).number(), written.field(*w).number());
        }
        const auto c_end = end_of_number(current, c, in_current.cend(), number);
        const auto w_end = end_of_number(written, w, in_written.cend(), number);
        if (!std::equal(c, c_end, w, w_end,
                        [&](int a, int b) { return same_field(current.field(a), written.field(b)); })) {
            stored_since.push_back(number);
        }
        c = c_end;
        w = w_end;
    }
    return stored_since;
}

// The fields this version does not know (stored by a newer one, or brought by
// a backup record) go back by their number under the same rule as the known
// ones. With nothing stored since, `current` gets exactly the fields of
// `before`, in their order, so the settings file is again what it was. The
// cost follows the number of fields, whether they share a number or not.
void put_back_unknown_fields(UnknownFieldSet& current, const UnknownFieldSet& before,
                             const UnknownFieldSet& written)
{
    const std::vector<int> stored_since = numbers_stored_since(current, written);
    const auto was_stored_since = [&](const UnknownField& field) {
        return std::binary_search(stored_since.begin(), stored_since.end(), field.number());
    };
    UnknownFieldSet put_back;
    for (int i = 0; i < before.field_count(); ++i) {
        if (!was_stored_since(before.field(i))) {
            put_back.AddField(before.field(i));
        }
    }
    for (int i = 0; i < current.field_count(); ++i) {
        if (was_stored_since(current.field(i))) {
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
