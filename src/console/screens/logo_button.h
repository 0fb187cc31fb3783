#pragma once

#include <QAbstractButton>
#include <QImage>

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

}  // namespace vantorel::console
