# CGAL 5.5 lets the heap decide the order of some of its work, so that the same request was
# built on one run and refused on the next, and gave another mesh on every build in one
# WebAssembly instance. This derives copies of the installed headers, edited by
# cgal-fixed-order.diff so that the order follows the meshes alone:
# - corefinement keeps the boxes of one operand's faces and of the other's edges in two
#   arrays, takes each box's id from its address, and breaks ties of equal low coordinates
#   (common for axis-aligned parts) by id: both kinds of box now live in one array, faces
#   first.
# - a 2D triangulation's edge iterator reports each edge from the face at the lower address;
#   where a face is cut into triangles (corefinement's new faces, triangulate_face), the
#   edges become halfedges in that order and orientation, which every later step inherits.
#   Both loops now walk the faces in their container order and take an edge from the side
#   whose vertices' own ids say so.
# One edit is for time, not order: corefinement handles a point where coplanar faces meet
# once, not once for every coplanar face pair that finds it again (a corner shared by two
# fans on one plane was walked for every pair of their faces), so the result is the same.
# Each derived header starts with a macro VEXA_CGAL_FIXED_ORDER_<tag>; kernel/booleans/corefine.cpp
# stops the build when it finds an installed header instead.
#   cgal_fixed_order_headers(<folder holding the installed CGAL/> <variable>)
# sets <variable> to a folder to put before the installed headers.

function(cgal_fixed_order_headers cgal_include out_var)
  set(dir ${CMAKE_BINARY_DIR}/cgal-fixed-order)
  set(work ${CMAKE_BINARY_DIR}/cgal-fixed-order-work)
  set(diff ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cgal-fixed-order.diff)
  set(pmp CGAL/Polygon_mesh_processing)
  set(headers ${pmp}/internal/Corefinement/intersection_impl.h ${pmp}/internal/Corefinement/face_graph_utils.h
              ${pmp}/triangulate_faces.h)
  find_program(PATCH_PROGRAM patch REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${diff})

  # The edits go to copies of the installed headers, never to the installed ones.
  file(REMOVE_RECURSE ${work})
  foreach(rel ${headers})
    if(NOT EXISTS ${cgal_include}/${rel})
      message(FATAL_ERROR "${cgal_include}/${rel} not found: is libcgal-dev installed?")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cgal_include}/${rel})
    get_filename_component(sub ${rel} DIRECTORY)
    file(COPY ${cgal_include}/${rel} DESTINATION ${work}/${sub})
  endforeach()
  # Exact context only (no fuzz): a header that differs from the one the edits were written
  # for stops the build instead of being edited somewhere else.
  foreach(step --dry-run "")
    execute_process(COMMAND ${PATCH_PROGRAM} ${step} -p1 --forward --fuzz=0 --batch --no-backup-if-mismatch
                            -r - -i ${diff}
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the CGAL headers in ${cgal_include} are not the CGAL 5.5 headers "
                          "cmake/cgal-fixed-order.diff was written for:\n${log}")
    endif()
  endforeach()
  # Written only when it changes, so an unchanged tree rebuilds nothing.
  foreach(rel ${headers})
    file(READ ${work}/${rel} text)
    set(old "")
    if(EXISTS ${dir}/${rel})
      file(READ ${dir}/${rel} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${dir}/${rel} "${text}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${work})
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
