#pragma once

// What a window test starts from, shared by the window suites.

#include "scriptedprompter.h"
#include "testdb.h"

#include <QWidget>

#include <functional>
#include <memory>

// Shows `w` and waits until it is on screen with its pending events handled,
// as a user first meets it. False, and the test failed, when it never came.
bool showWindow(QWidget &w);

// Passed to WindowFixture when the test scripts something (answers, a help
// viewer) before the window exists; the test then calls open().
struct OpenLater {};
inline constexpr OpenLater kOpenLater{};

// A fresh database installed as gConnection, filled by `fill` before any
// window reads it; a scripted prompter in place of every dialog; then the
// window W. They go in the opposite order: the window first, the database
// last.
template <class W> class WindowFixture {
public:
    explicit WindowFixture(const std::function<void(TestDb &)> &fill = {})
        : WindowFixture(fill, kOpenLater)
    {
        open();
    }
    WindowFixture(const std::function<void(TestDb &)> &fill, OpenLater)
    {
        if (fill)
            fill(db);
    }

    // Makes the window, replacing any earlier one.
    W &open()
    {
        window.reset();
        window = std::make_unique<W>();
        return *window;
    }

    TestDb db;
    ScriptedPrompter prompter;
    std::unique_ptr<W> window;
};
