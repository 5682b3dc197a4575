#pragma once
// The application's command table (File New, Open, Merge, Run and Halt
// Script, Debug Mode, Sound Effects, About) is made of CBrApp members
// defined in appcommands.cpp. This header holds what the window layer adds
// around them.
#include <functional>
#include <list>
#include <string>

class COpBox;

// Takes merged boxes over onto the desk (emptying the list). Boxes left in
// the list are deleted with the scratch document that read them.
using MergeBoxesFn = std::function<void(std::list<COpBox*>& boxes)>;
MergeBoxesFn SetMergeBoxesHook(MergeBoxesFn fn);

