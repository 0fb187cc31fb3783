#include "console/workspace/document_lifecycle.h"

#include "channels/log.h"
#include "console/main/vantorel_home_state.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantorel::console {

DocumentLifecycle::DocumentLifecycle(VantorelHomeState& home)
    : QObject(&home)
    , _home(home)
{
}

QWidget* DocumentLifecycle::_buildShowControlLaunchScreen(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    auto* layout = new QVBoxLayout(screen);
    auto* title = new QLabel(QStringLiteral("SHOW CONTROL"), screen);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(34);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    return screen;
}

QCoro::Task<> DocumentLifecycle::_drainPendingVtlDocuments()
{
    QPointer<VantorelHomeState> guard(&_home);
    while (true) {
        auto channel = _home.documentsChannel;
        const auto answer = co_await channel.invokeMethod("getPendingDocument");
        if (!guard)
            co_return;
        if (!answer.isSuccess()) {
            log::debug(QStringLiteral("Could not retrieve an opened VTL file: ") + QString::fromStdString(answer.errorText()));
            co_return;
        }
        if (!answer.value().is_string() || answer.value().get<std::string>().empty())
            co_return;
        const QString path = QString::fromStdString(answer.value().get<std::string>());
        log::debug(QStringLiteral("Opening show file ") + path);
    }
}

QCoro::Task<> DocumentLifecycle::_createNewShowControl() { co_return; }
QCoro::Task<> DocumentLifecycle::_openExistingShowControl() { co_return; }
QCoro::Task<bool> DocumentLifecycle::_saveNativeWorkspace() { co_return false; }
QCoro::Task<bool> DocumentLifecycle::_saveNativeWorkspaceAs() { co_return false; }
QCoro::Task<> DocumentLifecycle::_offerWorkspaceRecovery() { co_return; }
QCoro::Task<> DocumentLifecycle::_saveWorkspaceRecoverySnapshot() { co_return; }
QCoro::Task<> DocumentLifecycle::_saveActiveLayoutSnapshot() { co_return; }

QCoro::Task<> DocumentLifecycle::_synchroniseNativeWorkspaceConfiguration()
{
    throw std::runtime_error("No native workspace is currently open.");
    co_return;
}

}  // namespace vantorel::console
