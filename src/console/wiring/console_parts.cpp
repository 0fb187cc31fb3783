#include "console/wiring/console_parts.h"

#include "console/admin/admin_access.h"
#include "console/audio/system_audio_state.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/qlab/qlab_control.h"
#include "console/remote/remote_publisher.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"
#include "console/workspace/recovery_snapshots.h"

namespace vantorel::console {

void createParts(VantorelHomeState& controller)
{
    controller.qlab = new QLabControl(controller);
    controller.mixer = new MixerConnection(controller);
    controller.systemAudio = new SystemAudioState(controller);
    controller.layouts = new LayoutLibrary(controller);
    controller.documents = new DocumentLifecycle(controller, *controller.layouts);
    controller.recovery = new RecoverySnapshots(controller, *controller.documents);
    // The publisher subscribes to the mixer's and the controller's changes as it is made.
    controller.remote = new RemotePublisher(controller);
    controller.admin = new AdminAccess(controller);
}

}  // namespace vantorel::console
