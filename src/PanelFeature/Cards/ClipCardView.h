#pragma once

#include "Clients/AppIconClient.h"
#include "Clients/FaviconClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Core/Clock.h"
#include "Domain/ClipboardItem.h"
#include "Domain/Interpretation/Interpretation.h"
#include "PanelFeature/Cards/CardScene.h"
#include "PanelFeature/Cards/PanelCardLayout.h"
#include "PanelFeature/Model/PanelExecutors.h"
#include "Settings/QuickPasteModifier.h"

#include <QByteArray>
#include <QLocale>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class BusyIndicator;
class CardImageCache;
class InterpretationSection;

// What every card of a strip shares: the size, the loaders of pictures,
// the clock and locale of the ages, the quick-paste modifier (read at each
// paint) and where the blocking loads run.
struct ClipCardEnvironment {
    PanelCardLayout layout = PanelCardLayout::standard;
    // Answers from a cache, on the GUI thread.
    decltype(AppIconClient::icon) appIcon;
    // Blocking: run on `network`.
    decltype(FaviconClient::favicon) favicon;
    decltype(LinkMetadataClient::image) linkImage;
    // The item's stored thumbnail, read on the GUI thread at each paint.
    std::function<std::optional<QByteArray>(const ID<ClipboardItem> &item)> thumbnail;
    std::shared_ptr<Clock> clock;
    QLocale locale;
    std::function<QuickPasteModifier()> quickPasteModifier;
    PanelExecutors::Executor network;
    // Shared by every card; outlives them.
    CardImageCache *images = nullptr;
    // No desktop setting maps to the larger accessibility text sizes.
    bool isAccessibilityTextSize = false;
};

// One card's own inputs, in their order.
struct ClipCardInputs {
    ClipboardItem item;
    qsizetype index = 0;
    bool isFocused = false;
    std::optional<Interpretation> interpretation = std::nullopt;
    std::optional<QByteArray> mapSnapshot = std::nullopt;
    bool isInterpretationLoading = false;
    bool isMapSnapshotLoading = false;
    std::optional<qsizetype> focusedInterpretationValueIndex = std::nullopt;
    std::function<void()> pasteOriginal = {};
    std::function<void()> copyOriginal = {};
    std::function<void(const InterpretationValue &value)> pasteValue = {};
    std::function<void(const InterpretationValue &value)> copyValue = {};
    std::function<void()> showInterpretationDetails = {};
    bool isInPinboard = false;

    // Equal in everything but the actions, which cannot be compared.
    bool sameValues(const ClipCardInputs &other) const;
};

// One history item drawn as a card: a coloured header with the source
// application's icon, title and age, the content area (the interpretation
// section, or the preview of the item's kind) and the quick-paste footer.
// Painted in one widget of exactly the card's frame; child widgets only for
// what needs its own interaction (the interpretation section, the busy
// indicator). It takes no keyboard focus, handles no pointer events (its
// parent decides what a click or a drag does), calls none of its actions
// itself, and repaints only when an input or state changed. Its shadow falls
// outside it: the strip paints it (shadow()). GUI thread.
class ClipCardView final : public QWidget {
    Q_OBJECT

public:
    ClipCardView(std::shared_ptr<const ClipCardEnvironment> environment, ClipCardInputs inputs,
                 QWidget *parent = nullptr);
    ~ClipCardView() override;

    const ClipCardInputs &inputs() const { return m_inputs; }
    // Replaces the inputs; repaints only when a value changed.
    void setInputs(ClipCardInputs inputs);

    // The two states, written only by the card's tasks.
    const std::optional<QByteArray> &faviconData() const { return m_faviconData; }
    const std::optional<QByteArray> &linkImageData() const { return m_linkImageData; }

    // The card laid out now, as the next paint draws it.
    CardScene scene() const;
    // The scene of the last paint.
    const CardScene &paintedScene() const { return m_painted; }

    InterpretationSection *interpretationSection() const { return m_section; }
    BusyIndicator *busyIndicator() const { return m_busy; }

    // The card's shadow for `layout` at `devicePixelRatio`, drawn at the
    // card's top left plus shadowOffset(). Cached.
    static QPixmap shadow(PanelCardLayout layout, qreal devicePixelRatio);
    static QPointF shadowOffset();

    // How many times the card painted (for tests).
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct LinkTask {
        std::optional<QString> key;
        quint64 run = 0;
    };

    CardSceneInput sceneInput(bool startTasks);
    void runLinkImageTask(const CardPresentation &presentation);
    void runFaviconTask(const CardPresentation &presentation, int layoutVariant);
    void leaveLinkContent();
    void setLinkImageData(std::optional<QByteArray> data);
    void setFaviconData(std::optional<QByteArray> data);
    void updateChildren();

    const std::shared_ptr<const ClipCardEnvironment> m_environment;
    ClipCardInputs m_inputs;
    std::optional<QByteArray> m_faviconData;
    std::optional<QByteArray> m_linkImageData;
    LinkTask m_linkImageTask;
    LinkTask m_faviconTask;
    bool m_waitingForPicture = false;
    CardScene m_painted;
    std::optional<CardSceneInput> m_paintedInput;
    int m_paintCount = 0;
    BusyIndicator *m_busy = nullptr;
    InterpretationSection *m_section = nullptr;
};

} // namespace quorin
