# Third-party libraries from Debian's packages (scripts/setup-deps installs them).
# Debian 12 ships no CMake package files for hypre or SuiteSparse, so they are found by hand.
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(MPI REQUIRED COMPONENTS C)
find_package(GTest REQUIRED)

find_path(HYPRE_INCLUDE_DIR HYPRE.h PATH_SUFFIXES hypre REQUIRED)
find_library(HYPRE_LIBRARY HYPRE REQUIRED)
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CHOLMOD_LIBRARY cholmod REQUIRED)
# The BLAS and LAPACK that CHOLMOD links (Debian's alternatives; OpenBLAS where installed): the
# direct layer's own supernodal factorisation calls them too.
find_package(LAPACK REQUIRED)
