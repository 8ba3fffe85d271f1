#pragma once
// Tests left out of the Windows build's run (test_main.cpp), as a gtest
// negative filter. Every entry says why it does not hold on Windows or under
// Wine, where the Windows tests run.
inline constexpr const char kWindowsExcludedTests[] =
    // Puts /dev/full under the preference file's name with a symbolic link:
    // Windows has neither the device nor links a user may make.
    "PrefFixture.AFailedSaveSaysSoAndKeepsTheRecord:"
    // Symbolic links and named pipes in the folder.
    "CopyNewFileTest.NeverReplacesWhatStandsUnderTheName:"
    // Watches the converter in /proc/<pid>/stat, Linux's process table.
    "LaunchAppTest.AConverterPastTheLimitIsEndedThere:"
    // Expects argv[0] to be the converter's path. Windows hands the converter
    // the command line " -f \"<pdf>\"" alone, so its C runtime sees an empty
    // argv[0]; the arguments after it arrive whole (the test's other half).
    "LaunchAppTest.ThePathArrivesWholeAndUnchanged:"
    // A file that POSIX folder permissions keep from being removed; Windows
    // permissions do not come from the folder's mode bits.
    "DeleteIfExistsTest.DeletesOnlyWhatIsThere:"
    // The case "dots in the folder" names "a.b/57": '/' is a separator for
    // Windows's file functions too, so the copy lands in the folder a.b.
    "CopyFile2Test.TakesTheFirstFreeNameInOrder:"
    // The simulated full disk (SetCopyWriteLimitForTesting) does not stop the
    // Windows copy, which lets CopyFileW write the bytes.
    "CopyFile2Test.CopiesFailingPartWayLeaveNoFile:"
    "CopyNewFileTest.FailuresLeaveNoFileBehind:"
    // Make their files through narrow std::filesystem paths holding UTF-8,
    // which the Windows C++ library reads in the ANSI code page.
    "CopyNewFileTest.CopiesEveryByteAndKeepsTheModificationTime:"
    "DriverTest.ReportInAFolderNamedInHalfWidthKatakana:"
    // Windows's code page 932 table maps the byte 0x80 to U+0080, where
    // iconv's gives U+FFFD: the same file reads differently on the two.
    "UnicodeLineReaderTest.MarkDecidesTheEncoding:"
    // Wine does not report folder changes to the index, which then lists the
    // folder on every search (still correct, only slower).
    "SpectrumIndexTest.ListsOnceAndReadsEachHeadOnceWhileNothingChanges:"
    // Under Wine the first passes but its process does not end, the second
    // does not end at all; both run out CTest's time limit.
    "DialogTest.ChoosingASpectrumFileSetsTheFolder:"
    "CopyFile2Test.VariedNamesPast1023BytesAreRefused:"
    // Four converters at once under Wine start slower than the test's 500 ms
    // limit, so a report times out that one at a time does not.
    "DropTest.ConvertingAheadChangesNothingButWhenTheConvertersRun";
