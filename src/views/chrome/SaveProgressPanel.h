#pragma once

#include "views/chrome/PanelFrame.h"
#include "views/chrome/SaveProgressContent.h"

#include <QWidget>

namespace quorvane {

class QuorvaneViewModel;

// The painted content of the progress panel: a card with a progress bar,
// a title and a status line, re-read from the board on every change.
class SaveProgressPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize cardSize{300, 120};

    explicit SaveProgressPanel(QuorvaneViewModel* viewModel, QWidget* parent = nullptr);

    SaveProgressContent content() const;
    static PanelFrameStyle frameStyle(bool dark);
    QRect cardRect() const;
    QRegion cardRegion() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuorvaneViewModel* m_viewModel;
};

} // namespace quorvane
