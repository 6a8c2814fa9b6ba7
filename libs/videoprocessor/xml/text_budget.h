#pragma once
// A limit on the text of a document while it is being built. The helpers
// that add elements, attributes and text (xml/values.h) count what each adds
// to the formatted text at the least: names, values and markup, not the
// indentation, and escaping only lengthens what they count. Once that count
// passes the limit the text is known to be longer, and the writers of lists
// stop adding items, so a document far larger than the limit is never built
// whole. Nothing is counted in a document without a budget.

#include "xml/values.h"

#include <libxml/tree.h>

#include <cstddef>

namespace vpxml {

class TextBudget
{
public:
    explicit TextBudget(std::size_t limit) : limit_(limit) {}

    /// Adds bytes the text holds at the least.
    void Spend(std::size_t bytes) { spent_ += bytes; }
    /// True once the text is known to be longer than the limit.
    bool Exceeded() const { return spent_ > limit_; }

private:
    std::size_t limit_;
    std::size_t spent_ = 0;
};

/// Counts what is added to the document against `budget` (null: nothing is
/// counted) until it is set again. The document does not own the budget.
void set_text_budget(xmlDoc* doc, TextBudget* budget);

/// Adds bytes to the budget of the node's document, when it has one.
void spend_text_budget(const xmlNode* node, std::size_t bytes);

/// True when the node's document has a budget that its text has passed: a
/// writer of a list adds no more items.
bool text_budget_exceeded(const xmlNode* node);

/// Adds to `list` one child element named `item_name` for each of the items,
/// in order, which `write(item, child)` fills; stops once the document's text
/// is known to pass its budget.
template <class Items, class Write>
void add_items(xmlNode* list, const char* item_name, const Items& items, Write&& write)
{
    for (const auto& item : items) {
        if (text_budget_exceeded(list))
            return;
        write(item, add_child(list, item_name));
    }
}

} // namespace vpxml
