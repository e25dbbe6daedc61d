# CGAL 5.5's corefinement keeps the boxes of one operand's faces and of the other's edges in
# two arrays and takes each box's id from its address; the box search breaks ties of equal
# low coordinates (common for axis-aligned parts) by id. Which array the heap placed lower
# then decided the order of intersection events, and with it the result: the same request
# was built on one run and refused on the next. This derives a copy of the installed header
# in which both kinds of box live in one array, faces first, so that the ids order them the
# same way on every run and in both back ends.
#   cgal_box_order_headers(<folder holding the installed CGAL/> <variable>)
# sets <variable> to a folder to put before the installed headers.
function(cgal_box_order_headers cgal_include out_var)
  set(rel CGAL/Polygon_mesh_processing/internal/Corefinement/intersection_impl.h)
  set(src ${cgal_include}/${rel})
  set(dir ${CMAKE_BINARY_DIR}/cgal-box-order)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "${src} not found: is libcgal-dev installed?")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(READ ${src} text)

  # Each edit: the text it expects, how often, and what takes its place.
  set(old_decl "    std::vector<Box> face_boxes, edge_boxes;\n")
  set(new_decl "    std::vector<Box> face_boxes; // faces, then edges (cgal-box-order.cmake)\n    std::vector<Box>& edge_boxes = face_boxes;\n")
  set(old_cut "std::sqrt(face_boxes.size()+edge_boxes.size())")
  set(new_cut "std::sqrt(face_boxes_ptr.size()+edge_boxes_ptr.size())")
  # Room for both kinds before the first face box is placed: the pointers must stay valid.
  set(old_res1 "face_boxes.reserve(num_faces(tm_f));")
  set(new_res1 "face_boxes.reserve(num_faces(tm_f) + num_edges(tm_e));")
  set(old_res2 "face_boxes.reserve(num_faces(tm));")
  set(new_res2 "face_boxes.reserve(num_faces(tm) + num_edges(tm));")
  foreach(edit "decl;2" "cut;2" "res1;1" "res2;1")
    list(GET edit 0 name)
    list(GET edit 1 want)
    string(LENGTH "${text}" before)
    string(REPLACE "${old_${name}}" "${new_${name}}" text "${text}")
    string(LENGTH "${text}" after)
    string(LENGTH "${old_${name}}" lo)
    string(LENGTH "${new_${name}}" ln)
    math(EXPR got "(${after} - ${before}) / (${ln} - ${lo})")
    if(NOT got EQUAL want)
      message(FATAL_ERROR "${src} is not the CGAL 5.5 header cmake/cgal-box-order.cmake was written for "
                          "(\"${old_${name}}\" found ${got} times, expected ${want})")
    endif()
  endforeach()

  # kernel/corefine.cpp stops the build when it finds the installed header instead.
  string(PREPEND text "#define VEXA_CGAL_BOX_ORDER 1\n")
  # Written only when it changes, so an unchanged tree rebuilds nothing.
  set(out ${dir}/${rel})
  set(old "")
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${out} "${text}")
  endif()
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
