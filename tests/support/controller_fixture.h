#pragma once

#include "channels/messenger.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/file_picker.h"
#include "console/platform/in_memory_settings_store.h"
#include "console/platform/secure_store.h"
#include "console/wiring/console_parts.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace vtest {

// A console controller on fake stores and temp directories, mounted, with a messenger whose
// shell end the test answers itself. Timers default to the real periods; shrink them through
// `timing` before start().
struct ControllerFixture {
    ControllerFixture()
    {
        settings = std::make_shared<vantorel::console::InMemorySettingsStore>();
        secure = std::make_shared<vantorel::console::InMemorySecureStore>();
        picker = std::make_shared<vantorel::console::ScriptedFilePicker>();
    }

    vantorel::console::PlatformServices services() const
    {
        vantorel::console::PlatformServices s;
        s.settings = settings;
        s.secureStore = secure;
        s.filePicker = picker;
        s.directories = {dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/documents")};
        return s;
    }

    // Creates the controller; with `init` also runs its start-up and waits until it finished.
    vantorel::console::VantorelHomeState& start(bool init = true)
    {
        state = std::make_unique<vantorel::console::VantorelHomeState>(messenger, services(), timing);
        vantorel::console::createParts(*state);
        state->setMounted(true);
        if (init) {
            state->initState();
            pumpUntil([this] { return state->initialised(); }, 10000);
        }
        return *state;
    }

    QTemporaryDir dir;
    vantorel::channels::Messenger messenger;
    std::shared_ptr<vantorel::console::InMemorySettingsStore> settings;
    std::shared_ptr<vantorel::console::InMemorySecureStore> secure;
    std::shared_ptr<vantorel::console::ScriptedFilePicker> picker;
    vantorel::console::ControllerTiming timing;
    std::unique_ptr<vantorel::console::VantorelHomeState> state;
};

// Runs `fn` on every change the controller announces.
template <class F> void onEveryChange(vantorel::console::VantorelHomeState& state, F fn)
{
    using S = vantorel::console::VantorelHomeState;
    for (auto signal :
         {&S::activeLayoutChanged, &S::launchScreenChanged, &S::appearanceChanged, &S::mainCueButtonsChanged,
          &S::announcementButtonsChanged, &S::cueMappingsChanged, &S::qlabSettingsChanged, &S::operatorPagesChanged})
        QObject::connect(&state, signal, &state, fn);
    QObject::connect(&state, &S::categorySelected, &state, fn);
    QObject::connect(&state, &S::announcementCategorySelected, &state, fn);
    QObject::connect(&state, &S::pageSelected, &state, fn);
    QObject::connect(&state, &S::cueMonitorViewSelected, &state, fn);
}

// Collects the messages the controller shows.
struct MessageLog {
    explicit MessageLog(vantorel::console::VantorelHomeState& state)
    {
        QObject::connect(&state, &vantorel::console::VantorelHomeState::actionMessageRequested, &state,
                         [this](const QString& text, int) { messages << text; });
    }
    QStringList messages;
};

}  // namespace vtest
