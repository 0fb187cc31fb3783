#pragma once

#include "console/widgets/outlined_text.h"

#include <QAbstractButton>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace vantorel::console {

// The company logo in the header; its tap is the only way into administration.
class LogoButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kBox{310, 110};
    explicit LogoButton(QWidget* parent = nullptr);
    ~LogoButton() override;

    // Shows the file at `path`, or the built-in logo when there is none, it is missing or it
    // cannot be decoded. Reads the file again only when the path or the file changed.
    void setLogoPath(const std::optional<QString>& path);
    bool showsBuiltInLogo() const { return _custom.isNull(); }
    // Where the picture is drawn inside the button.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QSvgRenderer> _builtIn;
    QImage _custom;
    std::optional<QString> _path;
    qint64 _fileStamp = -1;
};

// The header band: the show title, fitted, and the logo at the right.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBar(QWidget* parent = nullptr);
    void setTitle(const QString& title) { _title->setText(title); }
    OutlinedText* title() const { return _title; }
    LogoButton* logo() const { return _logo; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OutlinedText* _title;
    LogoButton* _logo;
};

// One tab of the page navigation.
class NavigationTab : public QAbstractButton {
    Q_OBJECT
public:
    explicit NavigationTab(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setLabel(const QString& label);
    bool isSelected() const { return _selected; }
    int borderWidth() const { return _selected ? 4 : 1; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _selected = false;
};

// The navigation band: one tab per enabled page, sharing the width.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    // Rebuilds the tabs only when the labels changed.
    void setTabs(const QStringList& labels, int selected);
    void setTabHeight(double height);
    QList<NavigationTab*> tabs() const { return _tabs; }
    std::function<void(int, QString)> onTabPressed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QStringList _labels;
    QList<NavigationTab*> _tabs;
    double _tabHeight = 42;
};

}  // namespace vantorel::console
