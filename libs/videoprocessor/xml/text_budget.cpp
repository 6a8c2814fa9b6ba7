#include "xml/text_budget.h"

namespace vpxml {
namespace {

// The budget is kept in the document's field for its user, which libxml2
// itself leaves alone.
TextBudget* budget_of(const xmlNode* node)
{
    return node != nullptr && node->doc != nullptr ? static_cast<TextBudget*>(node->doc->_private) : nullptr;
}

} // namespace

void set_text_budget(xmlDoc* doc, TextBudget* budget)
{
    if (doc != nullptr)
        doc->_private = budget;
}

void spend_text_budget(const xmlNode* node, std::size_t bytes)
{
    if (TextBudget* budget = budget_of(node))
        budget->Spend(bytes);
}

bool text_budget_exceeded(const xmlNode* node)
{
    const TextBudget* budget = budget_of(node);
    return budget != nullptr && budget->Exceeded();
}

} // namespace vpxml
