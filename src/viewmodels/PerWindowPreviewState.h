#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvane {

// The state of one preview window (the shared one or a card's own). The
// window layer owns preview edits; the board mirrors only whether the
// preview is editable. Every field change emits changed().
class PerWindowPreviewState : public QObject {
    Q_OBJECT
public:
    explicit PerWindowPreviewState(QObject* parent = nullptr);

    double opacity() const { return m_opacity; }
    void setOpacity(double value);
    bool isPixelPerfect() const { return m_isPixelPerfect; }
    void setPixelPerfect(bool value);
    // The palette format's name: "hex", "rgb" or "hsl".
    QString paletteValueFormat() const { return m_paletteValueFormat; }
    void setPaletteValueFormat(const QString& value);
    bool isEditable() const { return m_isEditable; }
    void setEditable(bool value);
    bool autoEnterImageEditMode() const { return m_autoEnterImageEditMode; }
    void setAutoEnterImageEditMode(bool value);
    QString editingText() const { return m_editingText; }
    void setEditingText(const QString& value);
    QString originalContent() const { return m_originalContent; }
    void setOriginalContent(const QString& value);
    // The card's stored text when this edit began (or was last saved from
    // here): a save finds out whether another window saved since.
    QString textAtEditStart() const { return m_textAtEditStart; }
    void setTextAtEditStart(const QString& value);
    bool hasUnsavedEdits() const { return m_hasUnsavedEdits; }
    void setHasUnsavedEdits(bool value);

    double textZoomIndicatorScale() const { return m_textZoomIndicatorScale; }
    std::optional<QUuid> textZoomIndicatorCardID() const { return m_textZoomIndicatorCardID; }
    bool isTextZoomIndicatorVisible() const { return m_isTextZoomIndicatorVisible; }
    void setTextZoomIndicatorVisible(bool value);
    std::optional<QUuid> textZoomIndicatorRequestID() const { return m_textZoomIndicatorRequestID; }

    // Shows the indicator for a new zoom factor; a new request id lets the
    // view hide it one second after the last request only.
    void showTextZoomIndicator(const QUuid& cardID, double scale);

signals:
    void changed();

private:
    template <typename T>
    void publish(T& field, const T& value)
    {
        field = value;
        emit changed();
    }

    double m_opacity = 1.0;
    bool m_isPixelPerfect = false;
    QString m_paletteValueFormat = QStringLiteral("hex");
    bool m_isEditable = false;
    bool m_autoEnterImageEditMode = false;
    QString m_editingText;
    QString m_originalContent;
    QString m_textAtEditStart;
    bool m_hasUnsavedEdits = false;
    double m_textZoomIndicatorScale = 1.0;
    std::optional<QUuid> m_textZoomIndicatorCardID;
    bool m_isTextZoomIndicatorVisible = false;
    std::optional<QUuid> m_textZoomIndicatorRequestID;
};

} // namespace quorvane
