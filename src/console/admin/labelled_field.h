#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vantorel::console {

// An input with its caption above it and an optional hint line beneath, on the dark field fill
// of the administration screen. Owns the input it is given.
class LabelledField : public QWidget {
    Q_OBJECT
public:
    LabelledField(const QString& caption, QWidget* input, QWidget* parent = nullptr);

    // A new text field / drop-down inside a LabelledField; the field is the returned one's input.
    static LabelledField* textField(const QString& caption, const QString& text, QWidget* parent);
    static LabelledField* comboBox(const QString& caption, QWidget* parent);

    QString caption() const;
    QWidget* input() const { return _input; }
    QLineEdit* lineEdit() const;
    QComboBox* combo() const;
    void setHint(const QString& hint);
    QString hint() const;
    // Border colours of the input at rest and while focused.
    void setBorderColours(const QColor& rest, const QColor& focused);

private:
    void applyStyle();

    QLabel* _caption;
    QLabel* _hint;
    QWidget* _input;
    QString _rest = QStringLiteral("rgba(255,255,255,150)");
    QString _focused = QStringLiteral("white");
};

}  // namespace vantorel::console
