// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The matrix document without a window: which sequences of steps leave it
// modified, and when a logout's leave to end still holds.

#include "forms/matrix_document.h"

#include "cells/string_grid.h"
#include "errors/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using symmatrix::StringGrid;

namespace {

// The steps by name, on a document and the revision of an editor's edits.
struct Steps {
    // One document per Steps, so the steps run on the same object build on each other: a save
    // after an edit sees that edit.
    MatrixDocument document;
    // Starts at the same count each time. Tests pass it to allowEnd and later to endAllowed, so a
    // leave holds for the editor as it was when the leave was given.
    std::uint64_t editorEdits = 0;

    // Looks the name up in a map of lambdas that work on this object's members. A misspelt name
    // fails the test through ASSERT_NE, which returns from run alone: the caller still goes on to
    // the next step of its case.
    void run(const std::string& name)
    {
        const std::map<std::string, std::function<void()>> steps = {
            {"load", [&] { document.takeLoaded(StringGrid::ofZeros(3, 3)); }},
            {"load empty", [&] { document.takeLoaded(std::nullopt); }},
            {"edit", [&] { document.change([](StringGrid& g) { g.setText(0, 0, "5"); }); }},
            {"empty a cell", [&] { document.change([](StringGrid& g) { g.setText(1, 1, ""); }); }},
            {"quiet fill", [&] { document.fillEmptyQuietly(); }},
            {"clear", [&] { document.clear(); }},
            {"save", [&] { EXPECT_TRUE(document.save([](const StringGrid&) { return true; })); }},
            {"stopped save",
             [&] { EXPECT_FALSE(document.save([](const StringGrid&) { return false; })); }},
            {"failed save",
             [&] {
                 // The return type has to be written out: the body does nothing but throw, so it
                 // would be deduced as void, not the bool that the other savers give.
                 EXPECT_THROW(document.save([](const StringGrid&) -> bool {
                     throw symmatrix::IoError::system(28);
                 }),
                              symmatrix::IoError);
             }},
            // As the size dialog does it, through the model.
            {"resize", [&] { document.model().change([](StringGrid& g) { g.setSize(4, 4); }); }},
            {"logout allowed", [&] { document.allowEnd(editorEdits); }},
            {"editor edit", [&] { ++editorEdits; }},
            {"editor edits taken back", [&] { editorEdits = 0; }},
        };
        const auto step = steps.find(name);
        ASSERT_NE(step, steps.end()) << name;
        step->second();
    }
};

TEST(MatrixDocument, WhichStepsLeaveItModified)
{
    // Rows to keep in mind when changing the document: a clear that finds nothing to clear
    // modifies nothing, as in load, clear, save, clear; a quiet fill neither sets the mark nor
    // takes it away; a save that fails or is stopped keeps it; and a resize made through the
    // model, past the document's own change, still sets it.
    const struct {
        std::vector<std::string> steps;
        bool modified;
        // False without a leave, even for an unmodified document. A later edit, resize, clear or
        // editor edit withdraws the leave, while a quiet fill, a save or a failed save leaves it
        // standing. Editor edits taken back from 1 to 0 withdraw it too, so a lower revision
        // counts as another one.
        bool endAllowed;
    } cases[] = {
        {{}, false, false},
        {{"edit"}, true, false},
        {{"edit", "save"}, false, false},
        {{"edit", "failed save"}, true, false},
        {{"edit", "stopped save"}, true, false},
        {{"edit", "save", "edit"}, true, false},
        {{"load"}, false, false},
        {{"edit", "load"}, false, false},
        {{"edit", "load empty"}, false, false},
        {{"quiet fill"}, false, false},
        {{"load", "empty a cell", "save", "quiet fill"}, false, false},
        {{"load", "empty a cell", "quiet fill"}, true, false},
        {{"clear"}, false, false},
        {{"load", "clear"}, true, false},
        {{"load", "clear", "save", "clear"}, false, false},
        // An empty file leaves the 1 by 1 first cell it found, here empty.
        {{"load empty", "clear"}, false, false},
        {{"edit", "save", "load empty", "clear"}, true, false},
        {{"resize"}, true, false},
        {{"load", "resize", "save"}, false, false},
        {{"edit", "logout allowed"}, true, true},
        {{"edit", "logout allowed", "quiet fill"}, true, true},
        {{"edit", "logout allowed", "clear", "clear"}, true, false},
        {{"edit", "logout allowed", "edit"}, true, false},
        {{"edit", "logout allowed", "resize"}, true, false},
        {{"edit", "logout allowed", "failed save"}, true, true},
        {{"edit", "logout allowed", "editor edit"}, true, false},
        {{"editor edit", "logout allowed", "editor edit"}, false, false},
        {{"editor edit", "logout allowed", "editor edits taken back"}, false, false},
        {{"edit", "logout allowed", "save"}, false, true},
    };
    for (const auto& test : cases) {
        std::string name;
        for (const auto& step : test.steps)
            name += step + "; ";
        // A fresh document for each row, so that no mark or leave is carried over from the row
        // before.
        Steps steps;
        for (const auto& step : test.steps)
            steps.run(step);
        EXPECT_EQ(steps.document.isModified(), test.modified) << name;
        EXPECT_EQ(steps.document.endAllowed(steps.editorEdits), test.endAllowed) << name;
    }
}

// The current file is the document's, and only a name set changes it.
TEST(MatrixDocument, TheFileNameStaysThroughChanges)
{
    // The name is set once and must outlive a load, a clear and a successful save, none of which
    // is handed a name.
    MatrixDocument document;
    EXPECT_TRUE(document.fileName().isEmpty());
    document.setFileName(QStringLiteral("a.txt"));
    document.takeLoaded(StringGrid::ofZeros(2, 2));
    document.clear();
    document.save([](const StringGrid&) { return true; });
    EXPECT_EQ(document.fileName(), QStringLiteral("a.txt"));
}

} // namespace
