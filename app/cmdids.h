#pragma once
// Command ids of the shader commands: the exports, Render It, Stop Render
// and the interface views. The main window's menus carry them, and the
// action dispatcher sends them to the main window.
enum : int {
    ID_FILE_EXPORT_ALL = 32900,
    ID_FILE_EXPORT_SHADER_SOURCE = 32901,
    ID_FILE_EXPORT_COMPILED_SHADER = 32902,
    ID_FILE_EXPORT_RENDER_INTERFACE = 32903,
    ID_FILE_EXPORT_SHADER_INTERFACE = 32904,
    ID_RENDER_IT = 32792,
    ID_STOP_RENDER = 32793,
    ID_VIEW_SHADER_SOURCE = 32794,
    ID_VIEW_RENDER_INTERFACE = 32896,
    ID_VIEW_SHADER_INTERFACE = 32897,
};

// The print commands of the active view (Print, Print Direct, Print
// Preview): the desk view takes them and prints nothing.
enum : int { ID_FILE_PRINT = 57607, ID_FILE_PRINT_DIRECT = 57608, ID_FILE_PRINT_PREVIEW = 57609 };
