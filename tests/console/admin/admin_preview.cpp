// Renders the show editors with a demo show into PNG files, for looking at their layout without
// a display: admin_preview <out-dir> [WxH ...]
#include "console/admin/admin_style.h"
#include "console/admin/announcements_editor.h"
#include "console/admin/control_button_editor.h"
#include "console/admin/layout_management_panel.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QStandardPaths>

using namespace vantorel::console;

// Sets up a controller with one extra button and one saved layout, then draws three editors at
// each requested size. Each editor goes through the render lambda, which puts it into a scrolling
// page inside a grey frame and saves two pictures: the visible part, and the full column at the
// editor's own height. The editors are built anew for each size and live on the stack, so render
// has to hand them back without a parent.
int main(int argc, char** argv)
{
    // Has to happen before QApplication is built, which picks the platform plugin. A value already
    // set is kept, so the pictures can also be made on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sends QStandardPaths to test locations, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QStringList sizes;
    for (int i = 2; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1920x1080"), QStringLiteral("1280x800")};

    vtest::ControllerFixture fixture;
    VantorelHomeState& state = fixture.start(false);
    state.editMainCueLists([&](MainCueLists l) {
        l.buttons.push_back({QStringLiteral("BOWS"), QStringLiteral("9"), QStringLiteral("0xFF123456"),
                             QStringLiteral("MAIN SHOW"), QStringLiteral("GO TO")});
    });
    vtest::await(state.layouts->saveNamedShowLayout(QStringLiteral("SPRING TOUR")));

    for (const QString& size : sizes) {
        const QStringList wh = size.split(QLatin1Char('x'));
        // "1280x800" gives 1280 and 800. A missing or unreadable part becomes 0, since value()
        // returns an empty text and toInt() returns 0.
        const QSize s(wh.value(0).toInt(), wh.value(1).toInt());
        const auto render = [&](QWidget& inner, const QString& name) {
            QScrollArea& page = *admin::scrolling(&inner, name);
            QWidget frame;
            QPalette palette = frame.palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(0xFF929292));
            frame.setPalette(palette);
            frame.setAutoFillBackground(true);
            page.setParent(&frame);
            page.setGeometry(QRect(QPoint(0, 0), s));
            frame.resize(s);
            frame.show();
            QApplication::processEvents();
            frame.grab().save(out + QLatin1Char('/') + name + QLatin1Char('_') + size + QStringLiteral(".png"));
            // The whole scrolling column as well, below the visible part.
            {
                QWidget* content = &inner;
                QPixmap whole(content->size());
                whole.fill(QColor::fromRgba(0xFF929292));
                content->render(&whole, {}, {}, QWidget::DrawChildren);
                whole.save(out + QLatin1Char('/') + name + QStringLiteral("_whole_") + size + QStringLiteral(".png"));
            }
            // The editor belongs to the caller's stack. It must leave the page first, because
            // deleting the page deletes its children.
            inner.setParent(nullptr);
            delete &page;
        };
        ControlButtonEditor buttons(state);
        buttons.setExpanded(QStringLiteral("MAIN SHOW"), true);
        render(buttons, QStringLiteral("control_buttons"));
        AnnouncementsEditor announcements(state);
        render(announcements, QStringLiteral("announcements"));
        LayoutManagementPanel layouts(LayoutOperations::boundTo(state));
        render(layouts, QStringLiteral("layouts"));
    }
    return 0;
}
