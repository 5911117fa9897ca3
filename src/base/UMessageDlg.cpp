#include "base/UMessageDlg.h"

#include <span>

namespace velora {

namespace {

// One band: texts up to `upTo` characters (and longer than the previous band) get `factor` and
// `add`. Texts longer than the last band get `beyond`.
struct Band
{
    int upTo;
    int factor;
    int add;
    int panelAdd;
};

constexpr Band InfoBands[] = {
    {40, 1, 0, 0},    {75, 2, 30, 30},    {120, 3, 60, 60},   {155, 4, 90, 90},
    {185, 4, 90, 90}, {250, 5, 120, 120}, {300, 5, 150, 150},
};

constexpr Band ErreurBands[] = {
    {45, 1, 0, 0}, {75, 2, 30, 30}, {120, 3, 60, 60}, {155, 4, 90, 90}, {310, 5, 120, 120},
};
constexpr Band ErreurBeyond = {0, 8, 120, 120};

constexpr Band AskLine1Bands[] = {
    {40, 1, 0, 0}, {75, 2, 30, 30}, {120, 3, 60, 60}, {155, 4, 90, 90}, {185, 4, 90, 90}, {300, 5, 120, 120},
};
// The longest second-line band grows the window 30 pixels more than the panel: the extra room
// goes to the white band above the buttons.
constexpr Band AskLine2Bands[] = {
    {40, 1, 0, 0}, {75, 2, 30, 30}, {120, 3, 60, 60}, {155, 4, 90, 90}, {185, 4, 90, 90}, {300, 6, 150, 120},
};

constexpr Band NoChange = {0, 1, 0, 0};

Band bandFor(std::span<const Band> bands, qsizetype n, const Band &beyond = NoChange)
{
    for (const Band &b : bands)
        if (n <= b.upTo)
            return b;
    return beyond;
}

MessageGrowth toGrowth(const Band &b)
{
    if (b.factor == 1)
        return {};
    return {b.factor, GrownLabelTop, b.add, b.panelAdd};
}

} // namespace

MessageGrowth messageInfoGrowth(int length)
{
    return toGrowth(bandFor(InfoBands, length));
}

MessageGrowth messageErreurGrowth(int length)
{
    return toGrowth(bandFor(ErreurBands, length, ErreurBeyond));
}

MessageAskGrowth messageInfoAskGrowth(const QString &ligne1, const QString &ligne2)
{
    MessageAskGrowth g;
    if (ligne2.trimmed().isEmpty()) {
        g.label2Hidden = true;
        g.label1Arial = true;
    }
    const Band b1 = bandFor(AskLine1Bands, ligne1.size());
    const Band b2 = bandFor(AskLine2Bands, ligne2.size());
    g.label1Factor = b1.factor;
    g.label2Factor = b2.factor;
    g.label2Shift = b1.add;
    g.clientHeightAdd = b1.add + b2.add;
    g.panelHeightAdd = b1.panelAdd + b2.panelAdd;
    return g;
}

} // namespace velora
