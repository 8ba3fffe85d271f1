#pragma once
// What a record left by an earlier run (a journal's plan, a run's record) may
// act on. A record is a file in the work folder that anyone with the rights
// can edit, so nothing in it is taken on trust: each path it names must lie
// directly in a folder it names, after the path is made absolute and its
// ".." and symbolic links are resolved, and every file it changes must still
// be the very file (id and fingerprint) the run noted.

#include <string>
#include <string_view>

#include "process/plan_executor.h"
#include "process/report_plan.h"

// The folder as the system resolves it (code page 932, ending with the
// separator); false when it cannot be resolved (gone, no folder).
bool ResolvedFolder(std::string_view folder, std::string& resolved);

// true when path (code page 932) names an entry directly in resolvedFolder
// (as ResolvedFolder gives it): its folder part resolves to exactly that
// folder and its name is a plain file name.
bool LiesDirectlyIn(std::string_view path, std::string_view resolvedFolder);

// true when ext is an extension the program gives its files: a few letters
// or digits, nothing that could lead elsewhere.
bool IsPlainExtension(std::string_view ext);

enum class Confinement {
  kOurs,             // every path lies where the plan's folders say
  kOtherWorkFolder,  // the plan belongs to the program of another work folder: not ours to carry out
  kOutside,          // a path leads outside the plan's folders, or a folder moved: set aside
};

// Whether plan (with its progress) may be carried out by the program of
// workFolder; why says what is wrong (English, for the log).
Confinement CheckPlanConfinement(const ReportPlan& plan, const PlanProgress& progress, std::string_view workFolder,
                                 std::string& why);
