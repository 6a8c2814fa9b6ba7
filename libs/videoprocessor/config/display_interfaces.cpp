/*
 * Reads, writes and merges display interfaces and keeps their list numbered. Each interface kind
 * is found by the word DisplayInterfaceTypeText gives for its kType. The Keldar board joins a
 * field table with custom handlers for the module matrix and the optional real-time diagnostics,
 * plus input and output point lists read after its other children. Its change state combines its
 * own flags, the diagnostics' Changed flag and the lists. The list methods renumber items, tie
 * each Address to its position, and mark items for CleanUp to remove.
 */
#include "config/display_interfaces.h"

#include <algorithm>

namespace VpCfg {
namespace {

// Gives the type word of each interface kind, used both by the list's kinds and by
// DisplayInterfaceTypeText.
constexpr EnumWord<DisplayInterfaceType> kDisplayInterfaceTypeTexts[] = {
    {VessixRouter, "VessixRouterType"},
    {KeldarControlBoard, "KeldarControlBoardType"},
    {ClusterController, "ClusterControllerType"},
};

struct ColorTechnologyTable : EnumWords
{
    static constexpr EnumWord<int> kWrite[] = {{0, "Mono"}, {1, "RA"}, {2, "RG"}, {3, "RGB"}};
};

struct FailuresTable : EnumWords
{
    static constexpr EnumWord<int> kWrite[] = {{0, "Open"}, {1, "Short"}, {2, "All"}};
};

struct StringsTable : EnumWords
{
    static constexpr EnumWord<int> kWrite[] = {
        {0, "StringOne"}, {1, "StringTwo"}, {2, "StringThree"}, {3, "AllStrings"}};
};

using Board = CKeldarControlBoardDisplayInterface;

bool ReadModuleMatrix(Board& board, xmlNode* node)
{
    // Height and Width missing from the text take 16, not the old value: reading only a Width of
    // 32 gives 16 by 32.
    std::int32_t height = 16;
    std::int32_t width = 16;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        const char* text = vpxml::element_text(child);
        // Children for which element_text gives nothing are skipped.
        if (text == nullptr)
            continue;
        if (vpxml::is_element(child, "Height"))
            height = static_cast<std::int32_t>(vpxml::parse_integer(text));
        else if (vpxml::is_element(child, "Width"))
            width = static_cast<std::int32_t>(vpxml::parse_integer(text));
    }
    // Both stores run before combining, so Width is stored even when Height changed.
    const bool height_changed = detail::StoreIfDifferent(board.ModuleMatrixHeight, height);
    const bool width_changed = detail::StoreIfDifferent(board.ModuleMatrixWidth, width);
    return height_changed || width_changed;
}

void WriteModuleMatrix(const Board& board, xmlNode* parent, const char* name)
{
    // The matrix is written only when both sizes are set, so a lone Height or Width is never
    // written.
    if (!board.ModuleMatrixHeight || !board.ModuleMatrixWidth)
        return;
    xmlNode* matrix = vpxml::add_child(parent, name);
    vpxml::add_formatted_child(matrix, "Height", "%d", *board.ModuleMatrixHeight);
    vpxml::add_formatted_child(matrix, "Width", "%d", *board.ModuleMatrixWidth);
}

bool MergeModuleMatrix(Board& board, const Board& other)
{
    // Copied only as a pair; a half pair removes both.
    const bool both = other.ModuleMatrixHeight && other.ModuleMatrixWidth;
    const bool height_changed = detail::StoreIfDifferent(
        board.ModuleMatrixHeight, both ? other.ModuleMatrixHeight : std::optional<std::int32_t>());
    const bool width_changed = detail::StoreIfDifferent(
        board.ModuleMatrixWidth, both ? other.ModuleMatrixWidth : std::optional<std::int32_t>());
    return height_changed || width_changed;
}

bool ReadDiagnostics(Board& board, xmlNode* node)
{
    // Returns true only when the diagnostics were created; changes inside existing diagnostics go
    // to their own Changed flag through their Parse.
    const bool created = !board.Diagnostics;
    if (created)
        board.Diagnostics = std::make_unique<RealTimeDiagnostics>();
    board.Diagnostics->Parse(node);
    return created;
}

bool DropDiagnostics(Board& board)
{
    // Used when the element is absent and when the other board has no diagnostics; reports a
    // change only if there was something to drop.
    const bool had = static_cast<bool>(board.Diagnostics);
    board.Diagnostics.reset();
    return had;
}

void WriteDiagnostics(const Board& board, xmlNode* parent, const char*)
{
    // The name argument is unused because RealTimeDiagnostics::Write adds its own
    // "RealTimeDiagnostics" child.
    if (board.Diagnostics)
        board.Diagnostics->Write(parent);
}

bool MergeDiagnostics(Board& board, const Board& other)
{
    if (!other.Diagnostics)
        return DropDiagnostics(board);
    // Only creation is reported here; field changes from the merge go to the diagnostics' Changed
    // flag.
    const bool created = !board.Diagnostics;
    if (created)
        board.Diagnostics = std::make_unique<RealTimeDiagnostics>();
    *board.Diagnostics += *other.Diagnostics;
    return created;
}

template <class K> ItemKind<CDisplayInterface> InterfaceKind()
{
    return KindOf<CDisplayInterface, K>(DisplayInterfaceTypeText(K::kType));
}

} // namespace

const char* DisplayInterfaceTypeText(DisplayInterfaceType type)
{
    return WordOf(kDisplayInterfaceTypeTexts, type);
}

const FieldTable<CDisplayInterface>& CDisplayInterface::Fields()
{
    using D = CDisplayInterface;
    using F = VpCfg::Fields<D>;
    static const FieldTable<D>& fields = *new FieldTable<D>{
        F::Optional<&D::Address, EmptyReads<Decimal, 0>, kAbsentReadsEmpty>("Address").FirstChildOnly(),
        F::Member<&D::Sensors>("Sensors"),
        F::Optional<&D::SignNumber, EmptyReads<Decimal, 1>, kAbsentReadsEmpty>("SignNumber").FirstChildOnly(),
    };
    return fields;
}

const FieldTable<RealTimeDiagnostics>& RealTimeDiagnostics::Fields()
{
    using R = RealTimeDiagnostics;
    using F = VpCfg::Fields<R>;
    static const FieldTable<R>& fields = *new FieldTable<R>{
        F::Optional<&R::Failures, EmptyReads<EnumCodec<FailuresTable>, 0>>("Failures"),
        F::Optional<&R::Strings, EmptyReads<EnumCodec<StringsTable>, 3>>("Strings"),
        F::Optional<&R::RespondOnErrorOnly, EmptyReads<StrictTrueFalse, 0>>("RespondOnErrorOnly"),
    };
    return fields;
}

int RealTimeDiagnostics::Parse(xmlNode* node)
{
    // Parse only sets Changed and never clears it; the board's ClearChangeFlag does that.
    if (ParseFields(*this, node, Fields()) != 0)
        Changed = true;
    return 0;
}

int RealTimeDiagnostics::Write(xmlNode* node) const
{
    WriteFields(*this, vpxml::add_child(node, "RealTimeDiagnostics"), Fields());
    return 0;
}

const char* RealTimeDiagnostics::GetElementValue(xmlNode* node) const
{
    return vpxml::element_text(node);
}

RealTimeDiagnostics& RealTimeDiagnostics::operator+=(const RealTimeDiagnostics& other)
{
    if (MergeFields(*this, other, Fields()) != 0)
        Changed = true;
    return *this;
}

// Unlike the CAN boards, both lists are built with (true, 0), the same arguments FanRpmList
// passes.
CKeldarControlBoardDisplayInterface::CKeldarControlBoardDisplayInterface()
    : IOList(std::make_unique<InputListType>(true, 0), std::make_unique<OutputListType>(true, 0))
{
}

const FieldTable<Board>& Board::Fields()
{
    using F = VpCfg::Fields<Board>;
    // Through WhenAbsent, reading a board without RealTimeDiagnostics drops any diagnostics it
    // had.
    static const FieldTable<Board>& fields = *new FieldTable<Board>{
        // The point lists are read after the other children (see Parse).
        F::WrittenHere<&Board::WriteLists>(),
        F::Custom("ModuleMatrix", &ReadModuleMatrix, &WriteModuleMatrix, &MergeModuleMatrix),
        F::Optional<&Board::Baud, EmptyReads<SignedDecimal, 4>>("Baud"),
        F::Optional<&Board::BankSwap, EmptyReads<SignedDecimal, 5>>("BankSwap"),
        F::Optional<&Board::ColorTechnology, EmptyReads<EnumCodec<ColorTechnologyTable>, 3>>(
            "ColorTechnology"),
        F::Optional<&Board::BitsPerColor, EmptyReads<SignedDecimal, 5>>("BitsPerColor"),
        F::Optional<&Board::AutoAdjustVoltage, EmptyReads<StrictTrueFalse, 1>>("AutoAdjustVoltage"),
        F::Optional<&Board::ExtendedAddressingHint, EmptyReads<StrictTrueFalse, 0>>("ExtendedAddressingHint"),
        F::Custom("RealTimeDiagnostics", &ReadDiagnostics, &WriteDiagnostics, &MergeDiagnostics)
            .WhenAbsent(&DropDiagnostics),
        F::Optional<&Board::BlankTimeout, IsoDuration>("BlankTimeout"),
    };
    return fields;
}

int Board::Parse(xmlNode* node)
{
    CElement::Parse(node);
    // The lists are read after the field table, whose first entry only writes them.
    ParseLists(node);
    return 0;
}

bool Board::IsChanged() const
{
    // All three parts are evaluated before combining, so none is skipped by short-circuiting.
    const bool own = CElement::IsChanged();
    const bool diagnostics = Diagnostics && Diagnostics->Changed;
    const bool lists = IOList::IsChanged(); // always asked: it latches output changes
    return own || diagnostics || lists;
}

void Board::ClearChangeFlag()
{
    CElement::ClearChangeFlag();
    IOList::ClearChangeFlag();
    // The diagnostics' Changed flag lies outside the element's flags and has to be cleared here.
    if (Diagnostics)
        Diagnostics->Changed = false;
}

Board& Board::operator+=(const Board& other)
{
    // The element merge runs the custom matrix and diagnostics merges; the point lists follow.
    CElement::operator+=(other);
    MergeLists(other);
    return *this;
}

const std::vector<ItemKind<CDisplayInterface>>& DisplayInterfaceListTraits::Kinds()
{
    static const std::vector<ItemKind<CDisplayInterface>>& kinds =
        *new std::vector<ItemKind<CDisplayInterface>>{
            InterfaceKind<CVessixRouterDisplayInterface>(),
            InterfaceKind<CKeldarControlBoardDisplayInterface>(),
            InterfaceKind<ClusterControllerDisplayInterface>(),
        };
    return kinds;
}

int CDisplayInterfaceList::Insert(int position, std::unique_ptr<CDisplayInterface> item)
{
    if (item) {
        // A zero or negative position inserts at the front and one past the end appends: with
        // three items, position 7 goes in at 3. A null item inserts nothing but still renumbers.
        const std::size_t at =
            position <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(position), Items.size());
        Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    }
    // Returns the item count from Enumerate.
    return Enumerate(0);
}

int CDisplayInterfaceList::Enumerate(int start)
{
    // A negative start renumbers nothing, yet the list is still marked changed below.
    for (std::size_t i = start < 0 ? Items.size() : static_cast<std::size_t>(start); i < Items.size(); ++i) {
        CDisplayInterface& item = *Items[i];
        item.Number = static_cast<std::uint32_t>(i);
        // Each Address is set to its position; only items whose Address actually changed get their
        // change bits.
        if (detail::StoreIfDifferent(item.Address, static_cast<std::uint16_t>(i)))
            item.ChangeFlags = kAllChanged;
    }
    ChangeFlags = kAllChanged;
    return static_cast<int>(Items.size());
}

bool CDisplayInterfaceList::ChangeAddress(std::uint16_t from, std::uint16_t to)
{
    for (auto& item : Items) {
        // Only the first item with that Address is changed; the list is marked even when from
        // equals to, and items without an Address are passed over.
        if (item->Address && *item->Address == from) {
            if (detail::StoreIfDifferent(item->Address, to))
                item->ChangeFlags = kAllChanged;
            ChangeFlags = kAllChanged;
            return true;
        }
    }
    return false;
}

CDisplayInterface* CDisplayInterfaceList::FindAddress(unsigned address, DisplayInterfaceType type) const
{
    for (const auto& item : Items) {
        // Address and type must both match; the first such item is returned.
        if (item->Address && *item->Address == address && item->GetType() == type)
            return item.get();
    }
    return nullptr;
}

void CDisplayInterfaceList::Remove(unsigned number, DisplayInterfaceType type)
{
    if (Items.empty())
        return;
    // CleanUp runs even when nothing was marked.
    if (CDisplayInterface* item = Find(number, type))
        item->Marked = true;
    CleanUp();
}

void CDisplayInterfaceList::RemoveByAddress(unsigned address, DisplayInterfaceType type)
{
    if (Items.empty())
        return;
    if (CDisplayInterface* item = FindAddress(address, type))
        item->Marked = true;
    CleanUp();
}

void CDisplayInterfaceList::Remove(unsigned index)
{
    // An index past the end is ignored.
    if (index >= Items.size())
        return;
    Items[index]->Marked = true;
    CleanUp();
}

} // namespace VpCfg
