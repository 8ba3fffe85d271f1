# Empty compiler generated dependencies file for nelvarin_tests.
# This may be replaced when dependencies are built.
