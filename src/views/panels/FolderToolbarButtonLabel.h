#pragma once

#include "views/panels/SidePanelTheme.h"

#include <QWidget>

namespace quorvane {

class QuorvaneViewModel;

// Cuts a title to `limit` user-perceived characters followed by "...";
// never inside a grapheme cluster (an emoji sequence, a combining accent).
QString shortenedPanelTitle(const QString& title, int limit = 10);

// What the sidebar shows: its symbol in its tint and, optionally, its title.
class FolderToolbarButtonLabel final : public QWidget {
    Q_OBJECT

public:
    FolderToolbarButtonLabel(QuorvaneViewModel& viewModel, bool showsTitle, QWidget* parent = nullptr);

    void setDarkTheme(bool dark);
    QString shownTitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuorvaneViewModel& m_viewModel;
    bool m_showsTitle;
    SidePanelTheme m_theme;
};

} // namespace quorvane
