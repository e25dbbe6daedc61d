# CGAL 5.5 lets the heap decide the order of some of its work, so that the same request was
# built on one run and refused on the next, and gave another mesh on every build in one
# WebAssembly instance. This derives copies of the installed headers, edited so that the
# order follows the meshes alone:
# - corefinement keeps the boxes of one operand's faces and of the other's edges in two
#   arrays, takes each box's id from its address, and breaks ties of equal low coordinates
#   (common for axis-aligned parts) by id: both kinds of box now live in one array, faces
#   first.
# - a 2D triangulation's edge iterator reports each edge from the face at the lower address;
#   where a face is cut into triangles (corefinement's new faces, triangulate_face), the
#   edges become halfedges in that order and orientation, which every later step inherits.
#   Both loops now walk the faces in their container order and take an edge from the side
#   whose vertices' own ids say so.
#   cgal_fixed_order_headers(<folder holding the installed CGAL/> <variable>)
# sets <variable> to a folder to put before the installed headers.

# Writes ${dir}/${rel}: the installed header with each edit of `edits` made, where edit
# <name> replaces old_<name> by new_<name> exactly want_<name> times, marked as derived by
# the macro VEXA_CGAL_FIXED_ORDER_<tag>.
function(_cgal_derive_header cgal_include dir rel edits tag)
  set(src ${cgal_include}/${rel})
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "${src} not found: is libcgal-dev installed?")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(READ ${src} text)
  foreach(name ${edits})
    string(LENGTH "${text}" before)
    string(REPLACE "${old_${name}}" "${new_${name}}" text "${text}")
    string(LENGTH "${text}" after)
    string(LENGTH "${old_${name}}" lo)
    string(LENGTH "${new_${name}}" ln)
    math(EXPR got "(${after} - ${before}) / (${ln} - ${lo})")
    if(NOT got EQUAL want_${name})
      message(FATAL_ERROR "${src} is not the CGAL 5.5 header cmake/cgal-fixed-order.cmake was written for "
                          "(\"${old_${name}}\" found ${got} times, expected ${want_${name}})")
    endif()
  endforeach()
  # kernel/corefine.cpp stops the build when it finds an installed header instead.
  string(PREPEND text "#define VEXA_CGAL_FIXED_ORDER_${tag} 1\n")
  # Written only when it changes, so an unchanged tree rebuilds nothing.
  set(out ${dir}/${rel})
  set(old "")
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${out} "${text}")
  endif()
endfunction()

function(cgal_fixed_order_headers cgal_include out_var)
  set(dir ${CMAKE_BINARY_DIR}/cgal-fixed-order)
  set(pmp CGAL/Polygon_mesh_processing)

  # The boxes: one array, with room for both kinds before the first is placed, so that the
  # pointers into it stay valid.
  set(old_decl "    std::vector<Box> face_boxes, edge_boxes;\n")
  set(new_decl "    std::vector<Box> face_boxes; // faces, then edges (cgal-fixed-order.cmake)\n    std::vector<Box>& edge_boxes = face_boxes;\n")
  set(want_decl 2)
  set(old_cut "std::sqrt(face_boxes.size()+edge_boxes.size())")
  set(new_cut "std::sqrt(face_boxes_ptr.size()+edge_boxes_ptr.size())")
  set(want_cut 2)
  set(old_res1 "face_boxes.reserve(num_faces(tm_f));")
  set(new_res1 "face_boxes.reserve(num_faces(tm_f) + num_edges(tm_e));")
  set(want_res1 1)
  set(old_res2 "face_boxes.reserve(num_faces(tm));")
  set(new_res2 "face_boxes.reserve(num_faces(tm) + num_edges(tm));")
  set(want_res2 1)
  _cgal_derive_header(${cgal_include} ${dir} ${pmp}/internal/Corefinement/intersection_impl.h "decl;cut;res1;res2" BOXES)

  # Corefinement's new faces: an inner edge from the face where it runs from the smaller
  # node id to the larger (the ids of one face's triangulation are distinct).
  set(old_cut_edges
"  for (typename CDT::Finite_edges_iterator it=cdt.finite_edges_begin();
                                           it!=cdt.finite_edges_end(); ++it)
  {
")
  set(new_cut_edges
"  for (typename CDT::Finite_faces_iterator it_face=cdt.finite_faces_begin();
                                           it_face!=cdt.finite_faces_end(); ++it_face)
  for (int it_index=0; it_index<3; ++it_index)
  {
    // cgal-fixed-order.cmake: each edge once, whatever the faces' addresses
    const typename CDT::Edge it_edge(it_face, it_index);
    const typename CDT::Edge* it=&it_edge;
    if (it_face->vertex(cdt.ccw(it_index))->info() > it_face->vertex(cdt.cw(it_index))->info()) continue;
")
  set(want_cut_edges 1)
  _cgal_derive_header(${cgal_include} ${dir} ${pmp}/internal/Corefinement/face_graph_utils.h "cut_edges" FACES)

  # triangulate_face: an edge between two finite faces from the side whose cw vertex holds
  # the smaller halfedge; a hull edge from its finite face.
  set(old_tri_edges
"    for(typename CDT::Finite_edges_iterator eit = cdt.finite_edges_begin(),
          end = cdt.finite_edges_end();
        eit != end; ++eit)
    {
")
  set(new_tri_edges
"    for(typename CDT::Finite_faces_iterator eit_face = cdt.finite_faces_begin(),
          eit_end = cdt.finite_faces_end();
        eit_face != eit_end; ++eit_face)
    for(int eit_index = 0; eit_index < 3; ++eit_index)
    {
      // cgal-fixed-order.cmake: each edge once, whatever the faces' addresses
      const typename CDT::Edge eit_edge(eit_face, eit_index);
      const typename CDT::Edge* eit = &eit_edge;
      if(!cdt.is_infinite(eit_face->neighbor(eit_index)) &&
         eit_face->vertex(cdt.ccw(eit_index))->info() < eit_face->vertex(cdt.cw(eit_index))->info())
        continue;
")
  set(want_tri_edges 1)
  _cgal_derive_header(${cgal_include} ${dir} ${pmp}/triangulate_faces.h "tri_edges" TRIANGULATE)

  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
