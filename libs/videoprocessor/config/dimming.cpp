/*
 * Defines how dimming settings, thermal trips and brightness limiters are read, written and
 * compared. Limiters are handled as one block: CBrightnessLimiters reads every child into a fresh
 * vector and swaps it in only when IsDifferent finds a change. Merging works the same way, so
 * unchanged text leaves the stored limiters and their flags alone. Which time field a limiter
 * writes depends on its mode.
 */
#include "config/dimming.h"

#include "xml/text_budget.h"

namespace VpCfg {
namespace {

/// The configuration writes the modes it knows; any other value as "auto".
struct DimmingModeTable : EnumWords
{
    static constexpr auto kWrite = FirstWords<vpxml::kConfiguredDimmingModes>(vpxml::kDimmingModeWords);
    static constexpr int kWriteOther = static_cast<int>(DimmingModeType::Auto);
};

/// Any text but "Sunrise" and "Sunset" reads as a manual time.
struct LimiterModeTable : EnumWords
{
    using L = LimiterModeType;
    // Writing has a word for each mode, but reading knows only Sunrise and Sunset, so "Manual",
    // any other word or a misspelling all read as Manual.
    static constexpr EnumWord<L> kWrite[] = {
        {L::Manual, "Manual"}, {L::Sunrise, "Sunrise"}, {L::Sunset, "Sunset"}};
    static constexpr EnumWord<L> kRead[] = {{L::Sunrise, "Sunrise"}, {L::Sunset, "Sunset"}};
    static constexpr int kWriteOther = static_cast<int>(L::Manual);
    static constexpr int kReadOther = static_cast<int>(L::Manual);
};

// Decides, together with FollowsTheClock, which of OffsetMinutes and LimiterTime a limiter writes.
bool FollowsTheSun(const CBrightnessLimiter& limiter)
{
    return limiter.Mode == LimiterModeType::Sunrise || limiter.Mode == LimiterModeType::Sunset;
}

bool FollowsTheClock(const CBrightnessLimiter& limiter)
{
    // Any mode that is not Sunrise or Sunset, including values outside the enum, counts as
    // clock-based and writes LimiterTime.
    return !FollowsTheSun(limiter);
}

} // namespace

const FieldTable<CThermalTrip>& CThermalTrip::Fields()
{
    using F = VpCfg::Fields<CThermalTrip>;
    static const FieldTable<CThermalTrip>& fields = *new FieldTable<CThermalTrip>{
        F::Value<&CThermalTrip::High, Decimal>("High"),
        F::Value<&CThermalTrip::Low, Decimal>("Low"),
    };
    return fields;
}

const FieldTable<CBrightnessLimiter>& CBrightnessLimiter::Fields()
{
    using L = CBrightnessLimiter;
    using F = VpCfg::Fields<L>;
    // The two WrittenIf conditions are complements, so each limiter writes exactly one of
    // OffsetMinutes and LimiterTime.
    static const FieldTable<L>& fields = *new FieldTable<L>{
        F::Value<&L::Name, Verbatim>("Name"),
        F::Value<&L::MaxBrightness, Fixed6>("MaxBrightness"),
        F::Value<&L::MinBrightness, Fixed6>("MinBrightness"),
        F::Value<&L::Mode, EnumCodec<LimiterModeTable>>("Mode"),
        F::Value<&L::OffsetMinutes, SignedDecimal>("OffsetMinutes").WrittenIf(&FollowsTheSun),
        F::Value<&L::LimiterTime, ClockTime>("LimiterTime").WrittenIf(&FollowsTheClock),
    };
    return fields;
}

bool CBrightnessLimiters::IsDifferent(const std::vector<CBrightnessLimiter>& a,
                                      const std::vector<CBrightnessLimiter>& b)
{
    // Order matters: the same limiters in another order count as different.
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const CBrightnessLimiter& x = a[i];
        const CBrightnessLimiter& y = b[i];
        // Written as negations so that a NaN always differs.
        if (x.Name != y.Name || !(x.MaxBrightness == y.MaxBrightness) ||
            !(x.MinBrightness == y.MinBrightness) || x.Mode != y.Mode)
            return true;
        // Only the field the mode uses is compared: two Sunrise limiters with LimiterTime 0 and
        // 3600 but the same OffsetMinutes are equal.
        if (x.Mode == LimiterModeType::Manual && x.LimiterTime != y.LimiterTime)
            return true;
        if (FollowsTheSun(x) && x.OffsetMinutes != y.OffsetMinutes)
            return true;
    }
    return false;
}

int CBrightnessLimiters::Parse(xmlNode* node)
{
    std::vector<CBrightnessLimiter> read;
    // A null node reads like an empty one, so the result then clears a non-empty list.
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        if (!vpxml::is_element(child, "BrightnessLimiter"))
            continue;
        CBrightnessLimiter limiter;
        // Each new limiter starts fully marked, so a replacement list reports every field as
        // changed.
        limiter.ChangeFlags = kAllChanged;
        limiter.Parse(child);
        read.push_back(std::move(limiter));
    }
    // Identical text keeps the old vector, its limiters and their cleared flags; any difference
    // replaces the whole list and marks the set.
    if (IsDifferent(read, Limiters)) {
        Limiters = std::move(read);
        ChangeFlags = kAllChanged;
    }
    return 0;
}

int CBrightnessLimiters::Write(xmlNode* node) const
{
    vpxml::add_items(node, "BrightnessLimiter", Limiters,
                     [](const CBrightnessLimiter& limiter, xmlNode* child) { limiter.Write(child); });
    return 0;
}

bool CBrightnessLimiters::IsChanged() const
{
    bool changed = ChangeFlags != 0;
    // The limiter is asked before the running value, so every limiter's IsChanged runs even after
    // one has reported a change.
    for (const CBrightnessLimiter& limiter : Limiters)
        changed = limiter.IsChanged() || changed;
    return changed;
}

void CBrightnessLimiters::ClearChangeFlag()
{
    ChangeFlags = 0;
    for (CBrightnessLimiter& limiter : Limiters)
        limiter.ClearChangeFlag();
}

CBrightnessLimiters& CBrightnessLimiters::operator+=(const CBrightnessLimiters& other)
{
    // Merging copies the other list as a whole, never limiter by limiter.
    if (IsDifferent(Limiters, other.Limiters)) {
        ChangeFlags = kAllChanged;
        Limiters = other.Limiters;
    }
    return *this;
}

const FieldTable<CDimming>& CDimming::Fields()
{
    using D = CDimming;
    using F = VpCfg::Fields<D>;
    static const FieldTable<D>& fields = *new FieldTable<D>{
        F::Value<&D::Mode, EnumCodec<DimmingModeTable>>("Mode"),
        F::Value<&D::MinLevel, Fixed1>("MinLevel"),
        F::Value<&D::MaxLevel, Fixed1>("MaxLevel"),
        F::Value<&D::ManualLevel, Fixed1>("ManualLevel"),
        F::Value<&D::ContentLimitScalar, SignedDecimal>("ContentLimitScalar"),
        F::Member<&D::ThermalTripCelsius>("ThermalTripCelsius"),
        F::Value<&D::BrightnessLimitersEnable, TrueFalse>("BrightnessLimitersEnable"),
        F::Member<&D::BrightnessLimiters>("BrightnessLimiters"),
    };
    return fields;
}

} // namespace VpCfg
