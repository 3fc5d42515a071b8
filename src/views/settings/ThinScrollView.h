#pragma once

#include <QScrollArea>

namespace quorvane {

// A vertical scroll view with a slim scroller drawn over the content. The
// content is always exactly as wide as the view and sits at the top.
class ThinScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ThinScrollView(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return widget(); }
    static constexpr int scrollerWidth = 5;
};

} // namespace quorvane
