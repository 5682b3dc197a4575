// The action dispatcher: the action table and what each row does.
#include "app/actions.h"

#include "app/brapp.h"
#include "app/cmdids.h"
#include "platform/strutil.h"

ActionKind MatchAction(const std::string& target, const std::string& message, const std::string& argument)
{
    if (target == "form") {
        if (message == "render") {
            if (argument == "render")
                return ActionKind::RenderIt;
            if (argument == "kill")
                return ActionKind::StopRender;
        } else if (message == "exit") {
            return ActionKind::Exit;
        } else if (message == "system") {
            return ActionKind::System;
        } else if (message == "roe") {
            if (argument == "hide")
                return ActionKind::HideRenderOptions;
        } else if (message == "loadbrnd") {
            return ActionKind::LoadDocument;
        } else if (message == "export") {
            if (argument == "all")
                return ActionKind::ExportAll;
            if (argument == "compiledShader")
                return ActionKind::ExportCompiledShader;
            if (argument == "shaderIFace")
                return ActionKind::ExportShaderIFace;
        }
    } else if (target == "roe" && message == "use-defaults") {
        return ActionKind::UseDefaults;
    }
    return ActionKind::Unknown;
}

bool CBrApp::DoAction(const std::string& target, const std::string& message, const std::string& argument)
{
    const std::string t = Trim(target);
    const std::string m = Trim(message);
    const std::string a = Trim(argument);
    const CActionHooks& h = m_actionHooks;
    // Commands go to the main window and are handled before we go on.
    auto send = [&h](int id) {
        if (h.sendCommand)
            h.sendCommand(id);
    };
    auto call = [](const std::function<void()>& fn) {
        if (fn)
            fn();
    };

    switch (MatchAction(t, m, a)) {
    case ActionKind::RenderIt:
        send(ID_RENDER_IT);
        // Events and idle work go on while the render runs, with a pause of
        // 100 ms between the looks at the jobs.
        while (IsJobRunning()) {
            if (!RunEvents([] { return false; }, 100))
                break;
        }
        return true;
    case ActionKind::StopRender:
        send(ID_STOP_RENDER);
        return true;
    case ActionKind::Exit:
        call(h.closeMainWindow);
        return true;
    case ActionKind::System:
        // Split into words, never through a shell; waited for, hidden.
        RunCommand(a, true, SW_HIDE);
        return true;
    case ActionKind::HideRenderOptions:
        call(h.hideRenderOptions);
        return true;
    case ActionKind::LoadDocument:
        // A failure is reported by the opener; the action counts all the same.
        if (h.openDocument)
            h.openDocument(a);
        return true;
    case ActionKind::ExportAll:
        send(ID_FILE_EXPORT_ALL);
        return true;
    case ActionKind::ExportCompiledShader:
        send(ID_FILE_EXPORT_COMPILED_SHADER);
        return true;
    case ActionKind::ExportShaderIFace:
        send(ID_FILE_EXPORT_SHADER_INTERFACE);
        return true;
    case ActionKind::UseDefaults:
        call(h.loadFormDefaults);
        return true;
    case ActionKind::Unknown:
        break;
    }
    const std::string line = "unknown action: " + t + " " + m + " " + a;
    LogLine("%s", line.c_str());
    return false;
}
