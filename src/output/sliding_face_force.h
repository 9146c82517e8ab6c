// output/sliding_face_force.h
// The partners of the face nodes across the sliding faces, for the nodal
// force shares. A rotor mesh and the stator meet on a sliding face with
// nodes of their own: the elements of one side put their terms on that
// side's face nodes only, while a body reaching the face is pushed by the
// terms of the other side's elements too (those a single mesh would put on
// the same nodes). Each face node of one side lies, in the global frame,
// on a layer of the face between two face nodes of the other side; these
// are its partners, weighted as linear interpolation along the face weights
// them (one partner of weight 1 where the nodes meet). Moving the partners
// moves the node with them: the node's force goes to their bodies in those
// proportions.
#ifndef ZENDREL_OUTPUT_SLIDING_FACE_FORCE_H
#define ZENDREL_OUTPUT_SLIDING_FACE_FORCE_H

#include <vector>

struct _NODE;

struct FACE_PARTNER {
   long   node, partner;   // indices into nodes
   double weight;          // 0 < weight <= 1; a node's weights sum to 1
   double turn;            // rad about z: the partner stands for its image turned by this
                           // (across the face's period), 0 for a translating face
};

// The partners of every face node that has them, face by face, the nodes
// placed by `position` (global coordinates of a node, m). Empty without
// sliding faces.
std::vector<FACE_PARTNER> sliding_face_partners(void (*position)(const _NODE *, double *));

#endif
