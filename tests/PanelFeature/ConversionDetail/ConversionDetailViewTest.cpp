/*
 * Widget tests for ConversionDetailView bound to a ConversionDetailModel. The fixture swaps in a
 * scroll animator that records each request and sets the bar at once, so scrolling happens
 * synchronously and can be checked. It shows the view at a fixed size. Its show helper copies the
 * sequence that shows a page: set the presentation, select the first row if there is one, then
 * pump events. The tests cover the busy state, the kind symbols and pictures, the empty state, the
 * selected row and its accessibility, plain-text rendering, clicks and button actions, centring a
 * row on a move, and wrapping of long values.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailView.h"

#include "Core/EasingCurves.h"
#include "PanelFeature/ConversionDetail/ConversionDetailModel.h"
#include "PanelFeature/ConversionDetail/ConversionDetailRow.h"
#include "PanelFeature/ConversionDetail/SelectableText.h"
#include "PanelFeature/Style/BusyIndicator.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quorin {
namespace {

// The text is also passed as its size. Current timestamps are enough because these items are never
// compared.
ClipboardItem textItem(const QString &text)
{
    return ClipboardItem(ID<ClipboardItem>(), QStringLiteral("hash"), ContentKind::text, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, text,
                         text.size(), 0, std::nullopt, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                         1);
}

// The Interpretation is built by position: source format, confidence, headline, kind, values,
// notice.
ConversionDetailPresentation page(InterpretationKind kind, QList<InterpretationValue> values,
                                  std::optional<QString> notice = std::nullopt)
{
    const Interpretation reading{u"color"_qs, 1, u"Red"_qs, std::move(kind), std::move(values), std::move(notice)};
    return ConversionDetailPresentation::make(textItem(u"hsl(0, 100%, 50%)"_qs), reading);
}

// Each value has a distinct label, "Value-i", so rows, tool tips and action calls can be told
// apart.
QList<InterpretationValue> values(int count)
{
    QList<InterpretationValue> list;
    for (int i = 0; i < count; ++i)
        list.append({u"Value-"_qs + QString::number(i), u"value number "_qs + QString::number(i)});
    return list;
}

// One recorded animator request: where the bar was asked to go, how fast and with what curve.
struct Scroll {
    int target;
    std::chrono::milliseconds duration;
    QEasingCurve curve;
};

class ConversionDetailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bar jumps straight to the target, so its value after a move equals the recorded
        // target and no animation timing enters the tests.
        view.setScrollAnimator(
            [this](QScrollBar *bar, int target, std::chrono::milliseconds duration, const QEasingCurve &curve) {
                scrolls.push_back({target, duration, curve});
                bar->setValue(target);
            });
        view.resize(560, 700);
        view.show();
    }
    // What the show sequence writes.
    void show(const ConversionDetailPresentation &presentation)
    {
        model.setPresentation(presentation);
        // The first row is only written, not moved to, so the tests expect no scroll from it.
        model.setSelectedValueIndex(presentation.values.isEmpty() ? std::nullopt : std::optional<qsizetype>(0));
        settle();
    }
    void settle()
    {
        // A few rounds of event processing let queued layout and signal work finish before the
        // checks.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }
    // Collects the text of every QLabel in the whole view, the footer included, not only the page.
    QStringList labelTexts() const
    {
        QStringList texts;
        for (const QLabel *label : view.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // The model is declared before the view, so it is built first and destroyed after the view
    // that holds its address.
    ConversionDetailModel model;
    ConversionDetailView view{&model};
    std::vector<Scroll> scrolls;
};

TEST_F(ConversionDetailViewTest, WithoutAPresentationOnlyTheBusyIndicator)
{
    settle();
    EXPECT_TRUE(view.busyIndicator()->isVisible());
    EXPECT_FALSE(view.scrollArea()->isVisible());
    EXPECT_FALSE(view.footer()->isVisible());
    // The minimum size applies even in the busy state, before any presentation.
    EXPECT_EQ(view.minimumSize(), QSize(480, 440));

    show(page(InterpretationKind::plain(), values(1)));
    EXPECT_FALSE(view.busyIndicator()->isVisible());
    EXPECT_TRUE(view.scrollArea()->isVisible());
    EXPECT_TRUE(view.footer()->isVisible());
    // The footer appears with the content at a fixed 52-pixel height, and it carries the key hint
    // as a label.
    EXPECT_EQ(view.footer()->height(), 52);
    EXPECT_EQ(ConversionDetailView::keyHint(),
              QStringLiteral("↑↓ Select  •  Ctrl+C Copy  •  Return Paste  •  Space Close"));
    EXPECT_TRUE(labelTexts().contains(ConversionDetailView::keyHint()));
}

TEST_F(ConversionDetailViewTest, EachKindHasItsSymbolAndPicture)
{
    const struct {
        InterpretationKind kind;
        const char *symbol;
        const char *picture; // objectName, or nullptr
    } kinds[] = {
        {InterpretationKind::map(52.52, 13.405, u"Berlin"_qs), "map.fill", "conversion-detail-map"},
        {InterpretationKind::color(255, 0, 0, 255), "paintpalette.fill", "conversion-detail-swatch"},
        {InterpretationKind::timestamp(0, u"1970-01-01T00:00:00Z"_qs, u"old"_qs), "clock.fill", nullptr},
        {InterpretationKind::keyValue({}), "list.bullet.rectangle", nullptr},
        {InterpretationKind::plain(), "arrow.triangle.2.circlepath", nullptr},
    };
    // Both picture names are checked on each pass, so a map or swatch left over from the previous
    // kind would fail.
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.symbol);
        EXPECT_EQ(conversionDetailKindSymbol(k.kind), QString::fromLatin1(k.symbol));
        show(page(k.kind, values(1)));
        for (const char *name : {"conversion-detail-map", "conversion-detail-swatch"}) {
            const QWidget *found = view.page()->findChild<QWidget *>(QString::fromLatin1(name));
            // A widget must exist exactly when its name equals the kind's picture; a null picture
            // means neither exists.
            EXPECT_EQ(found != nullptr, k.picture && qstrcmp(name, k.picture) == 0) << name;
        }
    }
    show(page(InterpretationKind::map(52.52, 13.405, u"Berlin"_qs), values(1)));
    // The coordinates appear with six decimals: 52.52 becomes 52.520000.
    EXPECT_EQ(view.page()->findChild<QWidget *>(u"conversion-detail-map"_qs)->accessibleName(),
              u"Map of Berlin, latitude 52.520000, longitude 13.405000"_qs);
    show(page(InterpretationKind::color(255, 0, 0, 255), values(1)));
    EXPECT_EQ(view.page()->findChild<QWidget *>(u"conversion-detail-swatch"_qs)->accessibleName(), u"Color preview"_qs);
}

TEST_F(ConversionDetailViewTest, NoValuesSayAsMuch)
{
    // An empty value list still shows the section header and the "0 results" count, plus a
    // placeholder in place of rows.
    show(page(InterpretationKind::plain(), {}));
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_TRUE(labelTexts().contains(u"No additional conversion values"_qs));
    EXPECT_TRUE(labelTexts().contains(u"ALL RESULTS"_qs));
    EXPECT_TRUE(labelTexts().contains(u"0 results"_qs));
}

TEST_F(ConversionDetailViewTest, TheSelectedRowIsHighlightedAndSaysSo)
{
    // The notice is set so that the notice widget checked below exists.
    show(page(InterpretationKind::plain(), values(5), u"Offline rates"_qs));
    model.setSelectedValueIndex(2);
    ASSERT_EQ(view.rows().size(), 5);
    for (const ConversionDetailRow *row : view.rows()) {
        EXPECT_EQ(row->objectName(), u"conversion-detail-result-"_qs + QString::number(row->index()));
        EXPECT_EQ(row->isSelected(), row->index() == 2);
        // queryAccessibleInterface takes a non-const QObject pointer, hence the const_cast.
        QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(const_cast<ConversionDetailRow *>(row));
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), row->value().label + u", "_qs + row->value().display);
        EXPECT_EQ(accessible->text(QAccessible::Value), row->index() == 2 ? u"Selected conversion"_qs : QString());
        EXPECT_EQ(row->copyButton()->toolTip(), u"Copy "_qs + row->value().label);
        EXPECT_EQ(row->pasteButton()->toolTip(), u"Paste "_qs + row->value().label);
    }
    EXPECT_TRUE(view.page()->findChild<QWidget *>(u"conversion-detail-notice-wifi.slash"_qs));

    // Texts from the data are shown as they are, never as markup.
    show(page(InterpretationKind::plain(), {{u"<b>bold</b>"_qs, u"<i>value</i>"_qs}}, u"<u>notice</u>"_qs));
    for (const QLabel *label : view.page()->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(view.rows().front()->valueText()->toPlainText(), u"<i>value</i>"_qs);
    // Both pages only wrote the selection, so no scroll was requested.
    EXPECT_TRUE(scrolls.empty()) << "written, not moved: no scroll";
}

TEST_F(ConversionDetailViewTest, AClickPicksItsRowAndButtonsCallTheirActionsOnce)
{
    show(page(InterpretationKind::plain(), values(3)));
    QStringList calls;
    // The actions append to calls by reference, so the list records their order and count.
    model.copyValueAction = [&](const InterpretationValue &v) { calls << u"copy "_qs + v.label; };
    model.pasteValueAction = [&](const InterpretationValue &v) { calls << u"paste "_qs + v.label; };
    model.copyOriginalAction = [&] { calls << u"copy original"_qs; };
    model.pasteOriginalAction = [&] { calls << u"paste original"_qs; };

    ConversionDetailRow *second = view.rows().at(1);
    // A click at a corner of the row still picks it.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(4, 4)); // a corner
    EXPECT_EQ(model.selectedValueIndex(), 1);
    ConversionDetailRow *third = view.rows().at(2);
    QTest::mouseClick(third->valueText()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(model.selectedValueIndex(), 2) << "also on the value's text";
    // Each of the two picking clicks requested one scroll.
    EXPECT_EQ(scrolls.size(), 2u) << "a click scrolls to its row";

    // These buttons belong to the second row, so they act on Value-1 even though row 2 is
    // selected.
    QTest::mouseClick(second->copyButton(), Qt::LeftButton);
    QTest::mouseClick(second->pasteButton(), Qt::LeftButton);
    QTest::mouseClick(view.copyOriginalButton(), Qt::LeftButton);
    QTest::mouseClick(view.pasteOriginalButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{u"copy Value-1"_qs, u"paste Value-1"_qs, u"copy original"_qs, u"paste original"_qs}));
    EXPECT_EQ(model.selectedValueIndex(), 2) << "a button picks nothing";

    // A row left over from an older page picks nothing.
    const QPointer<ConversionDetailRow> old = view.rows().at(2);
    show(page(InterpretationKind::plain(), values(2)));
    if (old && old->onPick)
        old->onPick();
    EXPECT_EQ(model.selectedValueIndex(), 0);
}

TEST_F(ConversionDetailViewTest, OnlyAMoveScrollsToCentreItsRow)
{
    // Forty rows make the page taller than the viewport, so the bar has room to scroll.
    show(page(InterpretationKind::plain(), values(40)));
    QScrollBar *bar = view.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(scrolls.empty()) << "the show's selection scrolls nothing";

    model.moveSelection(4);
    ASSERT_EQ(scrolls.size(), 1u);
    ConversionDetailRow *fifth = view.rows().at(4);
    // The target is the row's centre in page coordinates minus half the viewport, clamped to the
    // bar's range. For example, a centre of 900 with a 600-pixel viewport gives 600.
    const int centre = fifth->mapTo(view.page(), fifth->rect().center()).y();
    const int viewport = view.scrollArea()->viewport()->height();
    EXPECT_EQ(scrolls.back().target, std::clamp(centre - viewport / 2, 0, bar->maximum()));
    EXPECT_EQ(scrolls.back().duration, std::chrono::milliseconds(120));
    EXPECT_EQ(scrolls.back().curve, EasingCurves::easeOut());

    // INT_MAX lands on the last row. Its centring target lies past the end of the bar, so it
    // clamps to the maximum.
    model.moveSelection(INT_MAX);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls.back().target, bar->maximum()) << "clamped at the end";

    model.setSelectedValueIndex(std::nullopt);
    model.setSelectedValueIndex(3);
    EXPECT_EQ(scrolls.size(), 2u) << "writes, to none or to a row, do not scroll";
}

TEST_F(ConversionDetailViewTest, ALongValueWrapsInsideItsRow)
{
    // A 200-character value with no spaces, so wrapping must break inside a word.
    const QString hex = QString(200, u'a').replace(1, 198, QString(198, u'f'));
    show(page(InterpretationKind::plain(), {{u"Short"_qs, u"ff"_qs}, {u"Hex"_qs, hex}}));
    const ConversionDetailRow *shortRow = view.rows().at(0);
    const ConversionDetailRow *longRow = view.rows().at(1);
    // Wrapping makes the row more than 20 pixels taller than the row with a short value.
    EXPECT_GT(longRow->height(), shortRow->height() + 20) << "the row grows taller";
    EXPECT_LE(longRow->geometry().right(), view.page()->width());
    // No child may extend past the right edge of the row.
    for (const QWidget *child : longRow->findChildren<QWidget *>())
        EXPECT_LE(child->mapTo(longRow, QPoint(child->width(), 0)).x(), longRow->width())
            << child->metaObject()->className();
    EXPECT_EQ(longRow->valueText()->toPlainText(), hex) << "never cut";
}

} // namespace
} // namespace quorin
