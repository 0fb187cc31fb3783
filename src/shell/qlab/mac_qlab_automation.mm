// Apple Events to QLab 5: the running-application lookup and NSAppleScript. Built on Apple only.
#include "shell/qlab/qlab_automation.h"
#include "shell/qlab/qlab_scripts.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

namespace vantorel::shell {

namespace {

class MacQLabAutomation : public QLabAutomation {
public:
    bool isQLabRunning() override
    {
        @autoreleasepool {
            NSString* bundleID = [NSString stringWithUTF8String:qlabscripts::kQLabBundleIdentifier];
            NSArray<NSRunningApplication*>* running =
                [NSRunningApplication runningApplicationsWithBundleIdentifier:bundleID];
            return running.count > 0;
        }
    }

    ScriptOutcome executeScript(const std::string& source) override
    {
        @autoreleasepool {
            NSString* text = [[NSString alloc] initWithBytes:source.data()
                                                      length:source.size()
                                                    encoding:NSUTF8StringEncoding];
            if (text == nil)
                return ScriptOutcome::notCompiled();
            NSAppleScript* script = [[NSAppleScript alloc] initWithSource:text];
            if (script == nil)
                return ScriptOutcome::notCompiled();
            NSDictionary<NSString*, id>* errorInfo = nil;
            // Compiles and runs; blocks this (the QLab) queue until QLab answers.
            NSAppleEventDescriptor* result = [script executeAndReturnError:&errorInfo];
            if (result == nil || errorInfo != nil) {
                id message = errorInfo[NSAppleScriptErrorMessage];
                if ([message isKindOfClass:[NSString class]] && [(NSString*)message length] > 0)
                    return ScriptOutcome::executionError(std::string([(NSString*)message UTF8String]));
                return ScriptOutcome::executionError(std::nullopt);
            }
            NSString* value = result.stringValue;
            return ScriptOutcome::result(value != nil ? std::string([value UTF8String]) : std::string());
        }
    }
};

}  // namespace

std::unique_ptr<QLabAutomation> makeDefaultQLabAutomation() { return std::make_unique<MacQLabAutomation>(); }

}  // namespace vantorel::shell
