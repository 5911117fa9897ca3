#pragma once
// How the three message dialogs grow with their text. The dialogs were laid out for a short
// message; before showing, each one stretches its label(s) and its height by bands of the raw text
// length (tags included). The bands are not monotonic on purpose: a text beyond the last band is
// shown in the unenlarged label, cut by its height.

#include <QString>

#include <optional>

namespace velora {

// Growth of the information and error dialogs.
struct MessageGrowth
{
    int heightFactor = 1;        // multiplies the label's design height
    std::optional<int> labelTop; // new top of the label inside the message panel
    int clientHeightAdd = 0;     // added to the window's client height
    int panelHeightAdd = 0;      // added to the message panel's height

    bool operator==(const MessageGrowth &) const = default;
};

// Growth of the question dialog (two labels).
struct MessageAskGrowth
{
    bool label2Hidden = false; // the second line is blank
    bool label1Arial = false;  // the single remaining label is drawn in Arial
    int label1Factor = 1;
    int label2Factor = 1;
    int label2Shift = 0; // the second label moves down by this much
    int clientHeightAdd = 0;
    int panelHeightAdd = 0;

    bool operator==(const MessageAskGrowth &) const = default;
};

// The message label's top inside the panel once the dialog has grown.
inline constexpr int GrownLabelTop = 12;

MessageGrowth messageInfoGrowth(int length);
MessageGrowth messageErreurGrowth(int length);
MessageAskGrowth messageInfoAskGrowth(const QString &ligne1, const QString &ligne2);

inline MessageGrowth messageInfoGrowth(const QString &text)
{
    return messageInfoGrowth(int(text.size()));
}
inline MessageGrowth messageErreurGrowth(const QString &text)
{
    return messageErreurGrowth(int(text.size()));
}

} // namespace velora
