#pragma once

#include "console/widgets/outlined_text.h"

namespace vantorel::console {

// Outlined text that wraps at word gaps to the width it is laid out at, and asks its layout for
// the height that takes (outlined text itself never wraps).
class AdminTextBlock : public OutlinedText {
    Q_OBJECT
public:
    AdminTextBlock(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    // The text as written, before wrapping.
    QString fullText() const { return _full; }
    void setFullText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString wrapped(int width) const;
    QString _full;
};

}  // namespace vantorel::console
