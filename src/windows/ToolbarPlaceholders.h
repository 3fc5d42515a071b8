#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

namespace quorvane {

// Stands in for a toolbar view until the real one is given: a quiet
// rounded shape of the real view's size, so that placement and hover work.
class ToolbarPlaceholder : public QWidget {
    Q_OBJECT
public:
    ToolbarPlaceholder(QSize size, QString label, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_size;
    QString m_label;
};

} // namespace quorvane
