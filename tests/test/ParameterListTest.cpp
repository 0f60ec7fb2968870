/*
 * Checks how ParameterList turns its parameters into XML, hands them attributes, copies itself and
 * passes through a stream. The list holds plain pointers and deletes none of them, so cases can
 * insert objects from the stack, which must outlive their use through the list.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "persist/ClassRegistry.h"
#include "persist/Streams.h"
#include "test/ParameterList.h"
#include "test/TextParameter.h"

namespace {

// Makes the class known to the registry; the stream case below expects reading to yield a
// TextParameter.
ClassRegistrar<TextParameter> textParameterRegistrar;

TEST(Parameters, ParameterElementListsItsFiveAttributesInOrder) {
  TextParameter parameter("speed", "Speed", "How fast");
  EXPECT_EQ(parameter.ToXml().GetXmlString(),
            "<parameter name=\"speed\" caption=\"Speed\" description=\"How fast\" type=\"string\" "
            "defaultValue=\"dflt\"/>");
}

TEST(Parameters, EmptyListIsAnElementWithoutTagOrChildren) {
  XmlObject element = ParameterList().ToXml();
  EXPECT_EQ(element.GetTag(), "");
  EXPECT_TRUE(element.GetChildren().empty());
  EXPECT_EQ(element.GetXmlString(), "");
}

TEST(Parameters, ParseHandsEveryParameterItsAttribute) {
  TextParameter first("speed", "", "");
  TextParameter namesake("speed", "", "");
  TextParameter absent("depth", "", "");
  ParameterList list;
  for (Parameter* parameter : {static_cast<Parameter*>(&first), static_cast<Parameter*>(&namesake),
                               static_cast<Parameter*>(&absent)})
    list.Insert(parameter);
  // Matching is by name: both speed parameters get "fast", while depth is still called once and
  // ends with an empty value. The attribute other matches no parameter.
  list.Parse(XmlObject("<runTest speed=\"fast\" other=\"x\"/>"));
  EXPECT_EQ(first.value, "fast");
  EXPECT_EQ(namesake.value, "fast");
  EXPECT_EQ(absent.value, "");
  EXPECT_EQ(absent.calls, 1);
  ASSERT_EQ(list.ToXml().GetChildren().size(), 3u);
  EXPECT_EQ(list.ToXml().GetChildren()[2].GetAttributeValue("name", ""), "depth");
}

TEST(Parameters, CopiesShareTheParametersTheyHadInCommon) {
  TextParameter first("speed", "", "");
  TextParameter later("depth", "", "");
  auto list = std::make_unique<ParameterList>();
  list->Insert(&first);
  // Taken while the list holds just first, so inserting later must not reach it: the copy has its
  // own sequence of the same pointers.
  ParameterList copy(*list);
  list->Insert(&later);
  EXPECT_EQ(copy.GetParameters(), std::vector<Parameter*>{&first});
  ParameterList rebuilt;
  rebuilt.CopyFromPointer(list.get());
  EXPECT_EQ(rebuilt.GetParameters(), list->GetParameters());
  list.reset();  // deletes no parameter
  EXPECT_EQ(first.GetName(), "speed");
}

TEST(Parameters, RegisteredUnderItsClassName) {
  std::unique_ptr<Persistent> created(PersistentClassRegistry::Create("ParameterList"));
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->GetRealClassName(), "ParameterList");
}

TEST(Parameters, ReadingAppendsAfterTheParametersAlreadyHeld) {
  TextParameter written("speed", "Speed", "How fast");
  written.SetValue("fast");
  ParameterList source;
  source.Insert(&written);
  // The process id keeps test processes that run at the same time from sharing the file.
  const std::string path = ::testing::TempDir() + "/parameter-list." + std::to_string(getpid());
  {
    optstream out(path.c_str());
    source.ReadAndWrite(out, writing, 0);
    ASSERT_TRUE(out.close());
  }
  TextParameter held("depth", "", "");
  ParameterList target;
  target.Insert(&held);
  iptstream in(path.c_str());
  target.ReadAndWrite(in, reading, 0);
  // Removed ahead of the assertions below, which return from the test when they fail.
  std::remove(path.c_str());

  ASSERT_EQ(target.GetParameters().size(), 2u);
  EXPECT_EQ(target.GetParameters()[0], &held);
  // Reading created this object and the list will not delete it, so the test takes ownership.
  std::unique_ptr<Parameter> read(target.GetParameters()[1]);
  auto* text = dynamic_cast<TextParameter*>(read.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetName(), "speed");
  EXPECT_EQ(text->GetCaption(), "Speed");
  EXPECT_EQ(text->GetDescription(), "How fast");
  EXPECT_EQ(text->value, "fast");
}

}  // namespace
