/*
 * Builds a scroll area whose vertical bar lies over the content. ThinScrollStyle answers the few
 * style questions that decide this and passes the others on to the base style; the constructor
 * installs it, then hands over the content.
 */
#include "views/settings/ThinScrollView.h"

#include <QProxyStyle>
#include <QScrollBar>

namespace quorvane {

namespace {

class ThinScrollStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return ThinScrollView::scrollerWidth;
        // Overlap equals extent, so the bar takes 5 - 5 = 0 pixels from the viewport and the
        // content keeps its width when the bar appears.
        if (metric == PM_ScrollView_ScrollBarOverlap)
            return ThinScrollView::scrollerWidth;
        if (metric == PM_ScrollBarSliderMin)
            return 24;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

ThinScrollView::ThinScrollView(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Whatever lies behind the tab shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    auto* style = new ThinScrollStyle;
    // setStyle() does not take ownership, so the view owns the style as its parent. Child widgets
    // do not inherit it, hence the separate call for the bar.
    style->setParent(this);
    verticalScrollBar()->setStyle(style);
    setStyle(style);
    setWidget(content);
    // setWidget() turns the fill on; the tab's background shows through instead.
    content->setAutoFillBackground(false);
}

} // namespace quorvane
