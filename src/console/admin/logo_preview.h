#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QSvgRenderer;

namespace vantorel::console {

// The APPEARANCE tab's logo box: the image at the path when it is set and can be read, else the
// built-in logo, centred and fitted inside.
class LogoPreview : public QWidget {
    Q_OBJECT
public:
    explicit LogoPreview(QWidget* parent = nullptr);
    ~LogoPreview() override;

    void setLogoPath(const std::optional<QString>& path);
    bool showsBuiltInLogo() const { return _custom.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QSvgRenderer> _builtIn;
    QImage _custom;
};

}  // namespace vantorel::console
