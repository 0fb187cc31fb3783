#pragma once

#include <QPointer>
#include <QWidget>

namespace vantorel::console {

// The dimmed sheet laid over the console while a dialog that takes every press is open (the PIN
// dialog, the document questions): the console must never look pressable when it is not. It
// takes the presses aimed at the console itself, so none reaches a button beneath and none
// takes the focus out of the dialog's field; and when the window manager hands the console the
// focus anyway (a click on it), the dialog is given it back.
class ModalBackdrop : public QWidget {
    Q_OBJECT
public:
    // Dimming of the console behind a dialog, as the administration's own dialogs dim it.
    static inline const QColor kDim = QColor(0, 0, 0, 138);

    // Watches every dialog from now on and lays a backdrop over the window behind each modal
    // one (or popup) while it is shown. Once per application; later calls do nothing.
    static void coverBehindModalDialogs();
    // The backdrop over `window` now, if any.
    static ModalBackdrop* over(const QWidget* window);

    QWidget* dialog() const { return _dialog; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalBackdrop(QWidget* window, QWidget* dialog);
    friend class ModalDialogWatcher;
    QPointer<QWidget> _dialog;
};

}  // namespace vantorel::console
