/*
 * Puts soak events into words for reports. describe() takes the sentence for the action from
 * describeOnce() and adds the double click; describeOnce() in turn has typed text, deck roles and
 * numbers worded by the helpers. What an event's fields mean depends on its action: index, for
 * one, may be a row, a direction or a key. Nothing is kept between calls, so equal events read the
 * same.
 */
#include "SoakEvent.h"

#include <QKeySequence>
#include <charconv>

namespace {

// Control characters are shown escaped, so a typed tab or line feed stays visible in a report.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // The backslash is escaped too, so a typed backslash and t comes out as \\t and can't be
        // taken for a tab.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    // The limit counts the characters typed, but the cut is made in the escaped text, whose first
    // character is the opening quote. 400 nines become the quote, 39 nines and "...(400
    // characters)"; a text of exactly 60 is shown whole.
    if (text.size() > 60) {
        out = out.left(40) + QStringLiteral("...(%1 characters)").arg(text.size());
    }
    return out + QLatin1Char('"');
}

QString deckName(int deck)
{
    switch (deck) {
    case kDeck1:
        return QStringLiteral("deck 1");
    case kDeck2:
        return QStringLiteral("deck 2");
    case kOtherDeck:
        return QStringLiteral("the other deck");
    default:
        return QStringLiteral("the current deck");
    }
}

} // namespace

QString describeOnce(const SoakEvent &e);

QString exactDecimal(double value)
{
    // The shortest exact form of a double takes at most 24 characters, as in
    // -2.2250738585072014e-308, so the buffer can't overflow. to_chars() writes no terminator,
    // which is why the length comes from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString describe(const SoakEvent &e)
{
    return describeOnce(e) + (e.twice ? QStringLiteral(", with a double click") : QString());
}

QString describeOnce(const SoakEvent &e)
{
    switch (e.action) {
    case Action::Tick:
        return QStringLiteral("tick");
    case Action::Advance:
        return QStringLiteral("%1 s pass").arg(exactDecimal(e.seconds));
    case Action::AdvanceToEnd:
        return QStringLiteral("time passes until %1 reaches its end").arg(deckName(e.deck));
    // The offset may be negative: -0.5 reads "the length + -0.5 s left".
    case Action::AdvanceToFade:
        return QStringLiteral("time passes until the current deck has the length + %1 s left")
            .arg(exactDecimal(e.seconds));
    case Action::AddTrack:
        // Both values go into a single arg() call, which fills the places in one pass; with
        // chained calls, a "%2" inside the file name would be replaced as well.
        return QStringLiteral("Add %1 (%2 s)").arg(quoted(e.text), exactDecimal(e.seconds));
    case Action::AddUnplayable:
        return QStringLiteral("Add %1 (unplayable)").arg(quoted(e.text));
    case Action::CancelAdd:
        return QStringLiteral("Add, cancelled");
    case Action::Remove:
        return QStringLiteral("click Remove");
    case Action::Clear:
        return QStringLiteral("click Clear");
    case Action::Select:
        return e.index < 0 ? QStringLiteral("select no entry")
                           : QStringLiteral("select entry %1").arg(e.index);
    case Action::Play:
        return QStringLiteral("click Play");
    case Action::Stop:
        return QStringLiteral("click Stop");
    case Action::Next:
        return QStringLiteral("click Next");
    case Action::Previous:
        return QStringLiteral("click Previous");
    case Action::TypeLength:
        return QStringLiteral("%1 %2 into the length box")
            .arg(e.index == 1 ? QStringLiteral("type") : QStringLiteral("paste"), quoted(e.text));
    case Action::StepLength:
        return QStringLiteral("%1 the length box's %2 arrow")
            .arg(e.deck == 1 ? QStringLiteral("click") : QStringLiteral("key"),
                e.index > 0 ? QStringLiteral("up") : QStringLiteral("down"));
    case Action::MasterKey:
        // The index is a Qt::Key here, and the portable form gives its name independent of the
        // system's language.
        return QStringLiteral("press %1 on the master slider")
            .arg(QKeySequence(e.index).toString(QKeySequence::PortableText));
    case Action::PanelPlay:
        return QStringLiteral("click the deck panel's play");
    case Action::PanelPause:
        return QStringLiteral("click the deck panel's pause");
    case Action::PanelStop:
        return QStringLiteral("click the deck panel's stop");
    case Action::PanelSeek:
        return QStringLiteral("let the deck panel's seek bar go at %1 of the track")
            .arg(exactDecimal(e.seconds));
    }
    // Each Action returns from the switch above, so just a value outside the enumeration gets
    // here. With no default case, compilers can warn when a new action lacks its sentence.
    return QStringLiteral("?");
}
