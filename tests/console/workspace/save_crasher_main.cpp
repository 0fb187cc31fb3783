// Saves a large document (or recovery snapshot) over and over until it is killed. The fault
// injection test kills it at random moments and checks what is left on disk.
#include "console/workspace/workspace_manager.h"
#include "console/workspace/workspace_recovery_service.h"

#include "save_crasher_document.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    const int generation = std::atoi(argv[3]);
    vantorel::console::WorkspaceRecoveryService recovery(target);
    vantorel::console::WorkspaceManager manager;
    // Built before the loop so that the loop is all saving and a kill lands in a write often.
    std::vector<vantorel::console::VtlWorkspace> documents;
    for (int i = 1; i <= 4; ++i)
        documents.push_back(vtest::crasherDocument(generation + i));
    for (std::size_t i = 0;; ++i) {
        const auto& document = documents[i % documents.size()];
        if (mode == QLatin1String("recovery")) {
            recovery.saveRecoverySnapshot(document);
        } else {
            manager.restoreRecoveredWorkspace(document);
            manager.currentPath = target;
            manager.save();
        }
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}
